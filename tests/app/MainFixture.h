// A main component over a real model (the engine starts and finds no sound card), with
// the user data folder in a temporary home and the program's own rail, for the tests of
// its actions.
#pragma once

#include "AppTestSupport.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "host/AppModel.h"

#include <memory>
#include <string>

namespace apptest
{

class MainFixture : public GuiTest
{
protected:
    MainFixture() { main = std::make_unique<MainComponent>(model, nullptr, &rail, nullptr); }
    ~MainFixture() override { main.reset(); }

    vesk::core::Rack& rack() { return model.set.rack; }
    vesk::core::Track& track(int index) { return model.set.rack.track(index); }

    static vesk::core::Slot instrument(const std::string& name)
    {
        vesk::core::Slot slot;
        slot.name = name;
        slot.targetType = vesk::core::TargetType::VstInstrument;
        return slot;
    }

    static vesk::core::Slot effect(const std::string& name)
    {
        vesk::core::Slot slot;
        slot.kind = vesk::core::SlotKind::Fx;
        slot.name = name;
        slot.targetType = vesk::core::TargetType::VstFx;
        return slot;
    }

    vesk::test::TempHome home;
    AppModel model;
    harvo::studio::HarvoRailModel rail{nullptr};
    std::unique_ptr<MainComponent> main;
};

} // namespace apptest
