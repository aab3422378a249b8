#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ParameterDescriptor.h"
#include "core/ParameterSink.h"
#include "core/SetModel.h"

namespace vesk::core
{

// A host for one plug-in.
class IPluginHost
{
public:
    virtual ~IPluginHost() = default;
    virtual bool load(const std::string& pluginId) = 0;
    virtual std::vector<ParameterDescriptor> listParameters() = 0;
    virtual float getParameter(const std::string& id) = 0;
    virtual void setParameter(const std::string& id, float value) = 0;
    virtual std::string getState() = 0;
    virtual void setState(const std::string& state) = 0;
};

} // namespace vesk::core

// In-memory placeholder host with two fixed parameter tables, one for a voice and one for an effect,
// so that an empty slot still lists eight named controls.
class DummyPluginHost : public vesk::core::IPluginHost, public vesk::core::IParameterSink
{
public:
    DummyPluginHost() = default;

    std::string pluginId;
    std::vector<vesk::core::ParameterDescriptor> parameters;
    std::map<std::string, float> values;

    bool load(const std::string& id) override;
    std::vector<vesk::core::ParameterDescriptor> listParameters() override;
    float getParameter(const std::string& id) override;
    void setParameter(const std::string& id, float value) override;
    std::string getState() override;
    void setState(const std::string& state) override;

    // Parameter sink: stores the value under the identifier; track and slot are ignored.
    void setParameter(std::int32_t track, const vesk::core::SlotRef& slot, const std::string& id,
                      float value) override;

    // Replaces the table and every value with the defaults for a voice or an effect slot.
    void fillTable(vesk::core::SlotKind kind);

    // Appends one row and stores its value.
    void addParameter(std::string id, std::string name, float value);
};
