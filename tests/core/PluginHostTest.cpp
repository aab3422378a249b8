/*
 * Pins the default parameter descriptor and the behaviour of DummyPluginHost. Filling a table
 * replaces the descriptor list and the value map together with eight fixed rows for a voice or an
 * effect. Setting a parameter touches the values alone, so an id can hold a value without being
 * listed, and reading an unknown id gives 0. The host is also driven through its sink and host
 * interfaces.
 */
#include <gtest/gtest.h>

#include "core/PluginHost.h"

#include <memory>

using vesk::core::ParameterDescriptor;
using vesk::core::SlotKind;

TEST(ParameterDescriptor, Defaults)
{
    const ParameterDescriptor d;
    EXPECT_TRUE(d.id.empty() && d.name.empty() && d.shortName.empty() && d.unit.empty());
    EXPECT_EQ(d.min, 0.0f);
    EXPECT_EQ(d.max, 1.0f);
    EXPECT_EQ(d.defaultValue, 0.0f);
    EXPECT_EQ(d.curve, "linear");
    EXPECT_TRUE(d.automatable);
    EXPECT_TRUE(d.lockable);
}

TEST(DummyPluginHost, PlaceholderTables)
{
    struct Row
    {
        const char* id;
        const char* name;
        float value;
    };
    const Row voice[] = {{"voice.cutoff", "Cutoff", 0.7f},   {"voice.reso", "Reso", 0.2f},
                         {"voice.oscmix", "Osc Mix", 0.5f},  {"voice.attack", "Attack", 0.1f},
                         {"voice.decay", "Decay", 0.3f},     {"voice.sustain", "Sustain", 0.8f},
                         {"voice.release", "Release", 0.4f}, {"voice.macro1", "Macro 1", 0.0f}};
    const Row fx[] = {{"fx.mix", "Mix", 0.35f},     {"fx.time", "Time", 0.5f},   {"fx.feedback", "Fbk", 0.4f},
                      {"fx.tone", "Tone", 0.6f},    {"fx.drive", "Drive", 0.2f}, {"fx.width", "Width", 0.7f},
                      {"fx.hicut", "Hi Cut", 0.8f}, {"fx.locut", "Lo Cut", 0.1f}};

    DummyPluginHost host;
    EXPECT_TRUE(host.listParameters().empty());

    // The array reference accepts exactly eight rows. A failed ASSERT leaves only this lambda,
    // which is enough to keep the loop from indexing a short list.
    const auto check = [&host](const Row(&rows)[8])
    {
        const auto list = host.listParameters();
        ASSERT_EQ(list.size(), 8u);
        ASSERT_EQ(host.values.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i)
        {
            EXPECT_EQ(list[i].id, rows[i].id);
            EXPECT_EQ(list[i].name, rows[i].name);
            EXPECT_EQ(list[i].shortName, rows[i].name);
            EXPECT_EQ(list[i].min, 0.0f);
            EXPECT_EQ(list[i].max, 1.0f);
            EXPECT_EQ(list[i].defaultValue, rows[i].value);
            EXPECT_TRUE(list[i].unit.empty());
            EXPECT_EQ(list[i].curve, "linear");
            EXPECT_TRUE(list[i].automatable && list[i].lockable);
            // Right after a fill the current value equals the row's default.
            EXPECT_EQ(host.getParameter(rows[i].id), rows[i].value);
        }
    };

    host.fillTable(SlotKind::Voice);
    host.fillTable(SlotKind::Voice); // not sixteen
    check(voice);
    host.fillTable(SlotKind::Fx);
    check(fx);
    // The effect table has replaced the voice table, so this id is now unknown.
    EXPECT_EQ(host.getParameter("voice.cutoff"), 0.0f);
    EXPECT_EQ(host.values.count("voice.cutoff"), 0u); // asking adds nothing
}

TEST(DummyPluginHost, ValuesLoadAndState)
{
    DummyPluginHost host;
    host.fillTable(SlotKind::Voice);
    EXPECT_EQ(host.getParameter("voice.cutoff"), 0.7f);

    host.setParameter("extra", 0.3f);
    EXPECT_EQ(host.getParameter("extra"), 0.3f);
    // "extra" has a value but no descriptor, so the list does not grow.
    EXPECT_EQ(host.listParameters().size(), 8u);
    host.setParameter("voice.reso", 0.9f);
    EXPECT_EQ(host.getParameter("voice.reso"), 0.9f);

    // As a parameter sink the address is ignored.
    vesk::core::IParameterSink& sink = host;
    sink.setParameter(11, {SlotKind::Fx, 3}, "voice.attack", 0.6f);
    EXPECT_EQ(host.getParameter("voice.attack"), 0.6f);

    EXPECT_TRUE(host.load("any.plugin"));
    EXPECT_EQ(host.pluginId, "any.plugin");
    EXPECT_EQ(host.listParameters().size(), 8u);
    EXPECT_EQ(host.getState(), "");
    host.setState("whatever");

    // Refilling resets the values, dropping "extra" and taking "voice.reso" from 0.9 back to 0.2,
    // but keeps the plug-in id.
    host.fillTable(SlotKind::Voice);
    EXPECT_EQ(host.values.count("extra"), 0u);
    EXPECT_EQ(host.getParameter("voice.reso"), 0.2f);
    EXPECT_EQ(host.pluginId, "any.plugin");

    // Unlike setParameter, this appends a descriptor as well as a value, and the name doubles as
    // the short name.
    host.addParameter("custom", "Custom", 0.25f);
    EXPECT_EQ(host.listParameters().back().shortName, "Custom");
    EXPECT_EQ(host.getParameter("custom"), 0.25f);

    // The object is destroyed through the interface pointer, which requires a virtual destructor
    // there.
    std::unique_ptr<vesk::core::IPluginHost> owned = std::make_unique<DummyPluginHost>();
    EXPECT_TRUE(owned->load("x"));
}
