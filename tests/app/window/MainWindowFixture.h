// The main window as the program has it, on a real (virtual) display: the main component with the
// studio layer's workspaces on the rail and its step editor, in a window; and what the window tests
// read of it as a musician meets it: whether a notice shows, the controls a musician reads and
// taps, where they are laid out, whether a tap reaches them (the rail's and the page's viewports
// scrolled to them where needed).
#pragma once

#include "app/AppTestSupport.h"
#include "support/TempHome.h"

#include "app/HarvoRailModel.h"
#include "app/MainComponent.h"
#include "app/ModeRail.h"
#include "core/SetFile.h"
#include "host/AppModel.h"
#include "host/TestPlugins.h"
#include "host/UserDataFolder.h"
#include "sequencer/bridge/SeqToRackSource.h"
#include "studio/SeqTrackAux.h"
#include "studio/SequenceOverview.h"
#include "studio/SessionWorkspace.h"
#include "studio/StepInspector.h"
#include "ui/AppLookAndFeel.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace apptest
{

class MainWindowFixture : public GuiTest
{
protected:
    MainWindowFixture()
    {
        main = std::make_unique<MainComponent>(model, &aux, &rail, aux.transportStrip());
        window = std::make_unique<juce::DocumentWindow>("Harvo", juce::Colour(AppPalette::window), 0, true);
        window->setUsingNativeTitleBar(true);
        window->setContentNonOwned(main.get(), true);
        window->setTopLeftPosition(0, 0);
        window->setVisible(true);
        main->saveAsChooser = [this](const juce::File&, std::function<void(const juce::File&)> done)
        { answer = std::move(done); };
    }

    ~MainWindowFixture() override
    {
        window->clearContentComponent();
        window.reset();
        main.reset();
    }

    static juce::File writeSet(const juce::String& name, const vesk::core::SetModel& set)
    {
        const auto folder = setsFolder().getChildFile(name + ".veskrack");
        set.saveSetFolder(folder.getFullPathName().toStdString());
        return folder;
    }

    // Whether the notice shows: the banner is on the screen with this text, nothing of the content
    // area is in front of it, and it leaves the rail (and its panic button) uncovered.
    ::testing::AssertionResult noticeShows(const juce::String& expected)
    {
        auto& banner = main->getNoticeBanner();
        if (!banner.isShowing())
            return ::testing::AssertionFailure() << "the notice is not showing";
        if (!banner.getText().startsWith(expected))
            return ::testing::AssertionFailure() << "it says \"" << banner.getText() << "\"";
        auto* atCentre = main->getComponentAt(banner.getBounds().getCentre());
        if (atCentre != &banner)
            return ::testing::AssertionFailure() << "something is in front of it: "
                                                 << (atCentre != nullptr ? atCentre->getName() : "nothing");
        if (banner.getBounds().intersects(main->getModeRail().getBounds()) ||
            !main->getLocalBounds().contains(banner.getBounds()))
            return ::testing::AssertionFailure() << "it is not within the content area";
        return ::testing::AssertionSuccess();
    }

    // The part of `component` on the screen, in the main component's coordinates: its bounds
    // clipped by each of its parents'.
    juce::Rectangle<int> onScreen(juce::Component& component) const
    {
        auto part = main->getLocalArea(&component, component.getLocalBounds());
        for (auto* parent = component.getParentComponent(); parent != nullptr && parent != main.get();
             parent = parent->getParentComponent())
            part = part.getIntersection(main->getLocalArea(parent, parent->getLocalBounds()));
        return part.getIntersection(main->getLocalBounds());
    }

    // Every component showing in the main component, parents before their children.
    std::vector<juce::Component*> showing() const
    {
        std::vector<juce::Component*> found;
        std::function<void(juce::Component&)> walk = [&](juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
                if (child->isShowing())
                {
                    found.push_back(child);
                    walk(*child);
                }
        };
        walk(*main);
        return found;
    }

    // What a tap at the point (the main component's coordinates) reaches: the component the
    // window finds there.
    juce::Component* tapReaches(juce::Point<int> at) const { return main->getComponentAt(at); }

    // Whether a tap at the centre of what shows of `component` reaches it (or a part of it).
    bool reachable(juce::Component& component) const
    {
        const auto part = onScreen(component);
        if (part.isEmpty())
            return false;
        auto* hit = tapReaches(part.getCentre());
        return hit == &component || component.isParentOf(hit);
    }

    // The component's class, and its text where it has one, for a failure's message.
    static std::string describe(juce::Component& component)
    {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(component).name(), nullptr, nullptr, &status);
        std::string text = status == 0 && name != nullptr ? name : typeid(component).name();
        std::free(name);
        if (auto* button = dynamic_cast<juce::Button*>(&component))
            text += " \"" + button->getButtonText().toStdString() + "\"";
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*>(&component); tip != nullptr)
            if (const auto tooltip = tip->getTooltip(); tooltip.isNotEmpty())
                text += " (" + tooltip.toStdString() + ")";
        if (component.getName().isNotEmpty())
            text += " named " + component.getName().toStdString();
        return text;
    }

    // A tap as the window gets one from the mouse at the point (the main component's
    // coordinates): the pointer moves there, the button goes down and up.
    void tapWindowAt(juce::Point<int> at)
    {
        auto* peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        const auto position = window->getLocalPoint(main.get(), at).toFloat();
        const auto send = [&](juce::ModifierKeys mods)
        {
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                   juce::MouseInputSource::defaultPressure,
                                   juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        };
        send({});
        send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        send({});
    }

    // The viewports `component` lies in (the rail's, the page's) scrolled as little as brings it
    // whole into view, as a musician drags their scroll bars; as far as it goes for a component
    // bigger than the view.
    void scrollIntoView(juce::Component& component, std::optional<juce::Rectangle<int>> part = {}) const
    {
        for (auto* parent = component.getParentComponent(); parent != nullptr && parent != main.get();
             parent = parent->getParentComponent())
            if (auto* port = dynamic_cast<juce::Viewport*>(parent))
                if (auto* viewed = port->getViewedComponent();
                    viewed != nullptr && viewed->isParentOf(&component))
                {
                    const auto area =
                        viewed->getLocalArea(&component, part.value_or(component.getLocalBounds()));
                    auto at = port->getViewPosition();
                    at.x = std::max(std::min(at.x, area.getX()), area.getRight() - port->getViewWidth());
                    at.y = std::max(std::min(at.y, area.getY()), area.getBottom() - port->getViewHeight());
                    port->setViewPosition(at);
                }
    }

    // Where `area` (the component's coordinates) is laid out in the main component, wherever its
    // viewport has scrolled it: as it shows with each viewport scrolled to its start.
    juce::Rectangle<int> laidOut(juce::Component& component, juce::Rectangle<int> area) const
    {
        auto inMain = main->getLocalArea(&component, area);
        for (auto* parent = component.getParentComponent(); parent != nullptr && parent != main.get();
             parent = parent->getParentComponent())
            if (auto* port = dynamic_cast<juce::Viewport*>(parent))
                inMain += port->getViewPosition();
        return inMain;
    }

    // Scrolls the rail and the page back to their start.
    void scrollToStart() const
    {
        main->getRailPort().setViewPosition(0, 0);
        main->getContentPort().setViewPosition(0, 0);
    }

    // The controls a musician reads and taps in what shows now, keyed by the component and the part
    // of it (-1 for the whole), with where each is laid out in the main component (scrolled to the
    // start) and what it is. A control is a showing component that takes taps and shows whole where
    // a tap reaches it, once the viewport it lies in is scrolled to it: a button, a combo box, a text
    // editor or a list box (each counted whole, with what it holds), an editable label, or a
    // component with no children of its own (a track card, the chain view, the morph bar, the status
    // bar); labels that only say something are not controls. Some draw their parts themselves, and
    // there each part counts in place of the whole, whose room around them is empty: the rail's
    // entries, the steps of a step grid, the rows of the sequence overview, the cells of the launch
    // matrix and of the variation and page strips, the cards of the step inspector, a knob's dial
    // and value box, the cards and buttons of the overlays. Controls that show only part of
    // themselves however far their viewport scrolls are left out, and `cutOff` names them; so are
    // those that no tap reaches, under an overlay. The viewports are back at their start afterwards.
    struct Control
    {
        juce::Rectangle<int> bounds;
        std::string name;
        // Where it comes in the walk of the component tree.
        int order = 0;
        // Where it showed once scrolled to, in the main component.
        juce::Rectangle<int> shown;
    };
    using Controls = std::map<std::pair<const juce::Component*, int>, Control>;

    static std::vector<juce::Rectangle<int>> partsOf(juce::Component& component)
    {
        std::vector<juce::Rectangle<int>> parts;
        if (auto* modeRail = dynamic_cast<ModeRail*>(&component))
            for (std::size_t i = 0; i < modeRail->entries.size(); ++i)
                parts.push_back(modeRail->bandOf(i));
        else if (auto* grid = dynamic_cast<harvo::studio::SeqStepGrid*>(&component))
            for (int i = 0; i < vesk::kStepsPerPage; ++i)
                parts.push_back(grid->cellBounds(i));
        else if (auto* overview = dynamic_cast<harvo::studio::SequenceOverview*>(&component))
            for (int row = 0; row < vesk::kSequencerTrackCount; ++row)
                parts.push_back(overview->pillBounds(row));
        else if (auto* matrix = dynamic_cast<harvo::studio::VariationMatrix*>(&component))
            for (int track = 0; track < vesk::kSequencerTrackCount; ++track)
                for (int variation = 0; variation < vesk::kVariationCount; ++variation)
                    parts.push_back(matrix->cellBounds(track, variation));
        else if (auto* variations = dynamic_cast<harvo::studio::VariationStrip*>(&component))
            for (int i = 0; i < vesk::kVariationCount; ++i)
                parts.push_back(variations->cellBounds(i));
        else if (auto* pages = dynamic_cast<harvo::studio::PageStrip*>(&component))
            for (int i = 0; i < pages->getPageCount(); ++i)
                parts.push_back(pages->cellBounds(i));
        else if (auto* inspector = dynamic_cast<harvo::studio::StepInspector*>(&component))
            for (int prop = 0; prop < 5; ++prop)
                parts.push_back(inspector->cardBounds(prop));
        // The overlays' cards and buttons, which they draw themselves.
        else if (auto* picker = dynamic_cast<SourcePicker*>(&component))
            for (const auto& card : picker->getCards())
                parts.push_back(card.bounds);
        else if (auto* panel = dynamic_cast<SetPanel*>(&component))
            for (const auto& card : panel->getCards())
                parts.push_back(card.bounds);
        else if (auto* question = dynamic_cast<ReplaceSetQuestion*>(&component))
        {
            parts.push_back(question->getReplaceBounds());
            parts.push_back(question->getCancelBounds());
        }
        // A knob is its dial, as the look draws it in the slider's bounds less the value box, and
        // the value box, which a tap edits.
        else if (auto* slider = dynamic_cast<juce::Slider*>(&component))
        {
            const auto layout = slider->getLookAndFeel().getSliderLayout(*slider);
            parts.push_back(AppLookAndFeel::dialIn(layout.sliderBounds).getSmallestIntegerContainer());
            parts.push_back(layout.textBoxBounds);
        }
        return parts;
    }

    Controls controlsShowing(std::vector<std::string>* cutOff = nullptr) const
    {
        Controls found;
        const auto& banner = main->getNoticeBanner();
        // Scrolled to, the area of `component` shows whole, where a tap reaches the component (else
        // it lies under an overlay, which takes the taps, and is no control now).
        const auto take =
            [&](juce::Component& component, juce::Rectangle<int> area, int part, std::string name)
        {
            scrollIntoView(component, area);
            const auto shown = main->getLocalArea(&component, area);
            if (onScreen(component).getIntersection(shown) != shown)
            {
                if (cutOff != nullptr)
                    cutOff->push_back(name + " at " + laidOut(component, area).toString().toStdString());
                return;
            }
            auto* hit = tapReaches(shown.getCentre());
            if (hit != &component && !component.isParentOf(hit))
                return;
            found[{&component, part}] = {laidOut(component, area), std::move(name),
                                         static_cast<int>(found.size()), shown};
        };
        std::function<void(juce::Component&)> walk = [&](juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (!child->isShowing() || child == &banner ||
                    dynamic_cast<juce::ScrollBar*>(child) != nullptr)
                    continue;
                bool self = false;
                bool children = false;
                child->getInterceptsMouseClicks(self, children);
                if (const auto parts = partsOf(*child); !parts.empty())
                {
                    for (int i = 0; i < static_cast<int>(parts.size()); ++i)
                        if (const auto part = parts[static_cast<std::size_t>(i)]; self && !part.isEmpty())
                            take(*child, part, i, describe(*child) + " part " + std::to_string(i));
                    if (dynamic_cast<juce::Slider*>(child) == nullptr)
                        walk(*child);
                    continue;
                }
                const bool whole = dynamic_cast<juce::Button*>(child) != nullptr ||
                                   dynamic_cast<juce::ComboBox*>(child) != nullptr ||
                                   dynamic_cast<juce::TextEditor*>(child) != nullptr ||
                                   dynamic_cast<juce::ListBox*>(child) != nullptr;
                if (!whole && child->getNumChildComponents() > 0)
                {
                    walk(*child);
                    continue;
                }
                if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr &&
                                                                     !label->isEditableOnSingleClick() &&
                                                                     !label->isEditableOnDoubleClick())
                    continue;
                if (self && !child->getLocalBounds().isEmpty())
                    take(*child, child->getLocalBounds(), -1, describe(*child));
            }
        };
        walk(*main);
        scrollToStart();
        return found;
    }

    // The controls in the order the walk found them.
    static std::vector<Control> inOrder(const Controls& controls)
    {
        std::vector<Control> list;
        for (const auto& [key, control] : controls)
            list.push_back(control);
        std::sort(list.begin(), list.end(),
                  [](const Control& a, const Control& b) { return a.order < b.order; });
        return list;
    }

    // Whether two controls, or two parts of one (the rail's entries, a grid's steps), overlap.
    static ::testing::AssertionResult noneOverlap(const Controls& controls)
    {
        for (auto a = controls.begin(); a != controls.end(); ++a)
            for (auto b = std::next(a); b != controls.end(); ++b)
                if (a->second.bounds.intersects(b->second.bounds))
                    return ::testing::AssertionFailure()
                           << a->second.name << " at " << a->second.bounds.toString() << " overlaps "
                           << b->second.name << " at " << b->second.bounds.toString();
        return ::testing::AssertionSuccess();
    }

    // With HARVO_SCREENSHOT_DIR set, the window's content as it paints now, kept there as a PNG.
    void keepShot(const char* name) const
    {
        const char* folder = std::getenv("HARVO_SCREENSHOT_DIR");
        if (folder == nullptr)
            return;
        const auto file = juce::File(folder).getChildFile(name);
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(
            main->createComponentSnapshot(main->getLocalBounds()), out));
    }

    // The places a musician can be in and the notices the window shows there, which the window
    // tests lay out, tap and look at: written once here, each test naming those it goes through.
    struct Place
    {
        std::string name;
        std::function<void()> show;
        // Whether its layout has no height to spare at a laptop's size: the perform view's step
        // editor, whose panel gives the step inspector its height first and the grid what is left.
        bool tight = false;
    };
    struct Notice
    {
        std::string name;
        std::function<void()> arise;
        // What it says first, and whether it is one line.
        juce::String startsWith;
        bool oneLine = true;
    };

    // The longest notice a save makes: three slots named in each of its three clauses.
    static inline const juce::String longestNotice =
        "Saved, but track 16 FX 12, track 16 FX 11, track 16 FX 10 and 13 more kept their last states: the "
        "plug-ins gave none, so their latest edits may be missing; track 15 FX 12, track 15 FX 11, track 15 "
        "FX "
        "10 and 13 more gave no states: only their parameter values were saved; the saved states of track 14 "
        "FX "
        "12, track 14 FX 11, track 14 FX 10 and 13 more were already missing: only their parameter values "
        "were "
        "saved";

    // A set to replace ("Gig") and one whose project file is damaged ("Broken"), written at the
    // first call.
    juce::File gigSet()
    {
        const auto folder = setsFolder().getChildFile("Gig.veskrack");
        if (!folder.isDirectory())
        {
            vesk::core::SetModel plain;
            plain.projectId = vesk::core::generateUuid();
            writeSet("Gig", plain);
        }
        return folder;
    }

    juce::File brokenSet()
    {
        const auto folder = setsFolder().getChildFile("Broken.veskrack");
        const auto project = folder.getChildFile("project.json");
        if (!project.existsAsFile())
        {
            EXPECT_TRUE(project.create());
            EXPECT_TRUE(project.replaceWithText("{\"tracks\": [1, 2"));
        }
        return folder;
    }

    // Every place by name: each view of the rail, the perform view with its step editor open and
    // with an effect after track 1's voice, the plug-in browser, Setup with MIDI inputs, and the
    // overlays over a view: the source picker (with no inputs and with 16 of an audio interface), the
    // set panel and the question before "Gig" is replaced.
    std::vector<Place> places(std::initializer_list<const char*> names)
    {
        const auto view = [this](const char* id)
        {
            return [this, id]
            {
                main->getReplaceQuestion().cancel();
                main->selectRail(id);
                apptest::refreshRackViews(model);
            };
        };
        const auto perform = [this, view](bool stepEditor, bool effect)
        {
            return [this, view, stepEditor, effect]
            {
                const bool hasEffect = !model.set.rack.track(0).fx.empty();
                model.rackDispatch.dispatch(vesk::core::commands::SelectTrack{0});
                model.rackDispatch.dispatch(vesk::core::commands::SelectVoice{});
                if (effect && !hasEffect)
                {
                    ASSERT_TRUE(main->loadPluginInto(0, main->chooseLoadTarget(true),
                                                     juce::File(harvo::test::effectBundle())));
                }
                if (!effect && hasEffect)
                {
                    model.rackDispatch.dispatch(vesk::core::commands::SelectFx{0});
                    main->removeSelectedFx();
                }
                model.rackDispatch.dispatch(vesk::core::commands::SelectVoice{});
                view("perform")();
                auto& performView = main->getPerformView();
                ASSERT_NE(performView.auxButton, nullptr);
                if (performView.auxOpen != stepEditor)
                    performView.auxButton->onClick();
                ASSERT_EQ(performView.auxCovers(), stepEditor);
                ASSERT_EQ(performView.fxPage.isVisible(), effect && !stepEditor);
            };
        };
        // Setup as a machine with that many MIDI inputs fills it.
        const auto setupWith = [this, view](int count)
        {
            return [this, view, count]
            {
                view("setup")();
                std::vector<MidiInputsCard::Input> inputs;
                for (int i = 0; i < count; ++i)
                    inputs.push_back({"MIDI device " + juce::String(i + 1), "device-" + juce::String(i + 1),
                                      i % 2 == 0 ? MidiRole::Keyboard : MidiRole::Sequencer});
                main->getSetupView().setMidiInputs(std::move(inputs));
            };
        };
        // The source picker as an audio interface with that many stereo inputs fills it.
        const auto pickerWith = [this, perform](int pairs)
        {
            return [this, perform, pairs]
            {
                perform(false, false)();
                main->showSourcePicker();
                std::vector<SourcePicker::InputPair> inputs;
                for (int i = 0; i < pairs; ++i)
                    inputs.push_back(
                        {"In " + juce::String(2 * i + 1) + "+" + juce::String(2 * i + 2), 2 * i});
                main->getSourcePicker().setSources("Interface", std::move(inputs), 1);
                ASSERT_TRUE(main->getSourcePicker().isShowing());
            };
        };
        const auto setPanelOver = [this, view](const char* id)
        {
            return [this, view, id]
            {
                view(id)();
                main->selectRail("set");
                ASSERT_TRUE(main->getSetPanel().isShowing());
            };
        };
        const auto questionOver = [this, view](const char* id)
        {
            return [this, view, id]
            {
                const auto gig = gigSet();
                view(id)();
                main->doSaveAs();
                ASSERT_TRUE(answer != nullptr);
                answer(gig);
                ASSERT_TRUE(main->getReplaceQuestion().isShowing());
            };
        };
        const std::vector<Place> all = {
            {"perform", perform(false, false)},
            {"perform with an effect", perform(false, true)},
            {"perform with the step editor open", perform(true, false), true},
            {"sequence", view("sequence")},
            {"session", view("session")},
            {"browse", view("browse")},
            {"browse, presets", view("browse")},
            {"browse, plug-ins",
             [this, view]
             {
                 view("browse")();
                 main->getPresetBrowser().onShowPlugins();
                 ASSERT_TRUE(main->getPluginBrowser().isShowing());
             }},
            {"edit", view("edit")},
            {"setup", view("setup")},
            {"setup with 0 MIDI inputs", setupWith(0)},
            {"setup with 4 MIDI inputs", setupWith(4)},
            {"setup with 8 MIDI inputs", setupWith(8)},
            {"setup with 16 MIDI inputs", setupWith(16)},
            {"the source picker over perform", pickerWith(0)},
            {"the source picker with 16 inputs", pickerWith(16)},
            {"the set panel over session", setPanelOver("session")},
            {"the set panel over the sequence view", setPanelOver("sequence")},
            {"the question before Gig is replaced", questionOver("sequence")},
            {"the question before Gig is replaced, over session", questionOver("session")},
        };
        std::vector<Place> named;
        for (const char* name : names)
        {
            const auto found = std::find_if(all.begin(), all.end(),
                                            [name](const Place& place) { return place.name == name; });
            EXPECT_NE(found, all.end()) << "no place named " << name;
            if (found != all.end())
                named.push_back(*found);
        }
        return named;
    }

    // Every notice by name: a load that failed (one line), the longest a save makes, a save that
    // failed (its folder is a file) and a load with a warning (a voice's saved state damaged).
    std::vector<Notice> notices(std::initializer_list<const char*> names)
    {
        const std::vector<Notice> all = {
            {"a load that failed", [this] { main->loadSetFrom(brokenSet()); }, "Not loaded: Broken"},
            {"the longest a save makes", [this] { main->getNoticeBanner().show(longestNotice); },
             longestNotice.substring(0, 20), false},
            {"a save that failed",
             [this]
             {
                 const auto blocker = setsFolder().getChildFile("file");
                 ASSERT_TRUE(blocker.replaceWithText("not a folder"));
                 main->saveSetTo(blocker.getChildFile("Other"));
             },
             "Save failed: "},
            {"a load with a warning",
             [this]
             {
                 const auto damaged = setsFolder().getChildFile("Damaged.veskrack");
                 if (!damaged.isDirectory())
                     apptest::writeSetWithDamagedVoiceState(damaged, harvo::test::synthBundle());
                 main->loadSetFrom(damaged);
                 ASSERT_EQ(main->getCurrentSetFile(), damaged) << "the set did not load";
             },
             "Track 2 voice"},
        };
        std::vector<Notice> named;
        for (const char* name : names)
        {
            const auto found = std::find_if(all.begin(), all.end(),
                                            [name](const Notice& notice) { return notice.name == name; });
            EXPECT_NE(found, all.end()) << "no notice named " << name;
            if (found != all.end())
                named.push_back(*found);
        }
        return named;
    }

    vesk::test::TempHome home;
    harvo::studio::SeqToRackSource source;
    AppModel model;
    harvo::studio::SeqTrackAux aux{source, model, [this](double bpm) { model.engine.setTempo(bpm); }};
    harvo::studio::HarvoRailModel rail{&aux};
    std::unique_ptr<MainComponent> main;
    std::unique_ptr<juce::DocumentWindow> window;
    std::function<void(const juce::File&)> answer;
};

} // namespace apptest
