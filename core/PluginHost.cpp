/*
 * Keeps a plug-in's parameter list and values purely in memory. fillTable seeds both from one of
 * two fixed tables through addParameter, and both setParameter overloads write to the same value
 * map that getParameter reads. Loading just records the identifier, and the saved state is always
 * empty.
 */
#include "core/PluginHost.h"

#include <utility>

namespace
{

struct Row
{
    const char* id;
    const char* name;
    float value;
};

constexpr Row voiceRows[] = {
    {"voice.cutoff", "Cutoff", 0.7f},   {"voice.reso", "Reso", 0.2f},      {"voice.oscmix", "Osc Mix", 0.5f},
    {"voice.attack", "Attack", 0.1f},   {"voice.decay", "Decay", 0.3f},    {"voice.sustain", "Sustain", 0.8f},
    {"voice.release", "Release", 0.4f}, {"voice.macro1", "Macro 1", 0.0f},
};

constexpr Row fxRows[] = {
    {"fx.mix", "Mix", 0.35f},     {"fx.time", "Time", 0.5f},    {"fx.feedback", "Fbk", 0.4f},
    {"fx.tone", "Tone", 0.6f},    {"fx.drive", "Drive", 0.2f},  {"fx.width", "Width", 0.7f},
    {"fx.hicut", "Hi Cut", 0.8f}, {"fx.locut", "Lo Cut", 0.1f},
};

} // namespace

bool DummyPluginHost::load(const std::string& id)
{
    pluginId = id;
    return true;
}

std::vector<vesk::core::ParameterDescriptor> DummyPluginHost::listParameters()
{
    // These are the rows as they were added: a later setParameter changes the value map, not the
    // defaultValue listed here.
    return parameters;
}

float DummyPluginHost::getParameter(const std::string& id)
{
    const auto it = values.find(id);
    // An identifier that was never stored reads as 0.
    return it == values.end() ? 0.0f : it->second;
}

void DummyPluginHost::setParameter(const std::string& id, float value)
{
    values[id] = value;
}

std::string DummyPluginHost::getState()
{
    return {};
}

void DummyPluginHost::setState(const std::string& /*state*/) {}

void DummyPluginHost::setParameter(std::int32_t /*track*/, const vesk::core::SlotRef& /*slot*/,
                                   const std::string& id, float value)
{
    values[id] = value;
}

void DummyPluginHost::fillTable(vesk::core::SlotKind kind)
{
    parameters.clear();
    values.clear();
    // Both tables need the same number of rows: with different lengths the conditional would yield
    // a pointer, which a range-for cannot walk.
    for (const auto& row : kind == vesk::core::SlotKind::Fx ? fxRows : voiceRows)
        addParameter(row.id, row.name, row.value);
}

void DummyPluginHost::addParameter(std::string id, std::string name, float value)
{
    vesk::core::ParameterDescriptor descriptor;
    descriptor.id = std::move(id);
    // Copied before the next line moves name away.
    descriptor.shortName = name;
    descriptor.name = std::move(name);
    descriptor.defaultValue = value;
    values[descriptor.id] = value;
    parameters.push_back(std::move(descriptor));
}
