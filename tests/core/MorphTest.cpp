/*
 * Pins how a MorphState turns two snapshots and a position into the parameter values to send.
 * Setting or restoring snapshots rebuilds the pairs, matched by track, slot kind, effect index and
 * id; evaluate then clamps and stores the position and returns a change for those pairs whose
 * value needs sending. A pair remembers what it last sent and, if discrete, which side it is on,
 * so results depend on the order of the calls and the steps within a test cannot be rearranged.
 * The final test edits effect chains between two evaluations and checks that this memory survives.
 */
#include <gtest/gtest.h>

#include "core/Morph.h"

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>

using namespace vesk::core;

namespace
{

SnapshotEntry entry(const char* id, float value, bool discrete = false, int track = 0,
                    SlotKind slot = SlotKind::Voice, int fx = 0)
{
    return SnapshotEntry{track, slot, fx, id, value, discrete};
}

// The discrete flag is set on A's entry alone, which is enough because a pair is discrete when
// either side is.
MorphState oneParameter(float a, float b, bool discrete)
{
    MorphState m;
    m.setSnapshot(SnapshotSlot::A, {entry("p0", a, discrete)});
    m.setSnapshot(SnapshotSlot::B, {entry("p0", b)});
    return m;
}

// The value sent for the single pair, or nothing.
std::optional<float> step(MorphState& m, float position)
{
    const auto changes = m.evaluate(position);
    if (changes.empty())
        return std::nullopt;
    // This has to be EXPECT rather than ASSERT, because a fatal assertion returns without a value
    // and so compiles only in void functions.
    EXPECT_EQ(changes.size(), 1u);
    return changes[0].value;
}

} // namespace

TEST(Morph, EvaluateBeforeBothSnapshotsStoresPositionOnly)
{
    MorphState m;
    EXPECT_TRUE(m.evaluate(0.3f).empty());
    EXPECT_EQ(m.position, 0.3f);
    m.setSnapshot(SnapshotSlot::A, {entry("p0", 0.0f)});
    EXPECT_FALSE(m.ready());
    // Clamping happens even while a snapshot is missing: 1.7 is stored as 1.0.
    EXPECT_TRUE(m.evaluate(1.7f).empty());
    EXPECT_EQ(m.position, 1.0f);
    EXPECT_TRUE(m.pairs.empty());
}

TEST(Morph, PairingRules)
{
    // A pair needs its two values to differ by more than this. 0.25 and 1/1024 are exact in
    // binary, so "edge" differs by exactly the threshold and is dropped, while "over" differs by
    // twice that and stays.
    const float threshold = 1.0f / 1024.0f;
    MorphState m;
    m.setSnapshot(SnapshotSlot::A,
                  {entry("same", 0.5f), entry("edge", 0.25f), entry("over", 0.25f), entry("onlyA", 0.0f),
                   entry("nan", std::numeric_limits<float>::quiet_NaN()),
                   entry("fxkey", 0.0f, false, 0, SlotKind::Voice, 1), entry("dup", 0.0f),
                   entry("disc", 0.0f)});
    EXPECT_TRUE(m.pairs.empty()); // B not captured yet
    // If the last "dup" won, 0.0 would meet 0.0 and no pair would form. The "fxkey" entries differ
    // only in effect index, which counts even for a voice, and "nan" has a partner but still makes
    // no pair.
    m.setSnapshot(SnapshotSlot::B,
                  {entry("dup", 1.0f), entry("dup", 0.0f), entry("same", 0.5f),
                   entry("edge", 0.25f + threshold), entry("over", 0.25f + 2 * threshold),
                   entry("onlyB", 1.0f), entry("nan", 1.0f),
                   entry("fxkey", 1.0f, false, 0, SlotKind::Voice, 0), entry("disc", 1.0f, true)});

    ASSERT_EQ(m.pairs.size(), 3u); // in the order of A
    EXPECT_EQ(m.pairs[0].id, "over");
    EXPECT_EQ(m.pairs[1].id, "dup"); // first partner in B wins
    EXPECT_EQ(m.pairs[1].b, 1.0f);
    EXPECT_EQ(m.pairs[2].id, "disc");
    EXPECT_TRUE(m.pairs[2].discrete); // discrete on either side
    for (const auto& p : m.pairs)
    {
        EXPECT_FALSE(p.side);
        // NaN stands for "nothing sent yet", so a new pair starts on side A with no value to
        // compare against.
        EXPECT_TRUE(std::isnan(p.lastSent));
    }
    EXPECT_FALSE(MorphState::sameKey(entry("x", 0, false, 0, SlotKind::Voice, 0),
                                     entry("x", 0, false, 0, SlotKind::Voice, 1)));
    EXPECT_FALSE(MorphState::sameKey(entry("x", 0, false, 1), entry("x", 0, false, 2)));
    EXPECT_TRUE(MorphState::sameKey(entry("x", 0.1f), entry("x", 0.9f, true)));
}

TEST(Morph, ContinuousSequence)
{
    // Distance is measured from the last value sent, not the last position. After 0.5, the step to
    // 0.5004 is too small, but 0.502 is 0.002 away and goes out. The ends skip this test: 0.9995
    // to 1.0 is only 0.0005, yet 1.0 is sent, once.
    auto m = oneParameter(0.0f, 1.0f, false);
    EXPECT_EQ(step(m, 0.5f), 0.5f);
    EXPECT_EQ(step(m, 0.5004f), std::nullopt); // moved by less than 1/1024
    EXPECT_EQ(step(m, 0.502f), 0.502f);
    EXPECT_EQ(step(m, 0.9995f), 0.9995f);
    EXPECT_EQ(step(m, 1.0f), 1.0f); // the end is always delivered exactly
    EXPECT_EQ(step(m, 1.0f), std::nullopt);
    EXPECT_EQ(step(m, 0.0005f), 0.0005f);
    EXPECT_EQ(step(m, 0.0f), 0.0f);
    EXPECT_EQ(step(m, -0.5f), std::nullopt);
    EXPECT_EQ(m.position, 0.0f);
    EXPECT_EQ(step(m, 1.7f), 1.0f);
    EXPECT_EQ(m.position, 1.0f);
}

TEST(Morph, ContinuousValueInSinglePrecision)
{
    auto m = oneParameter(0.2f, 0.7f, false);
    const float x = 0.3f;
    // The expected value uses the same float expression, (b - a) * x + a, because EXPECT_EQ allows
    // no rounding difference.
    EXPECT_EQ(step(m, x), (0.7f - 0.2f) * x + 0.2f);
    EXPECT_EQ(step(m, 0.0f), 0.2f);
}

TEST(Morph, DiscreteSequenceWithBand)
{
    auto m = oneParameter(0.0f, 1.0f, true);
    // The pair already starts on side A, but its first evaluation still sends A's value.
    EXPECT_EQ(step(m, 0.3f), 0.0f);
    EXPECT_EQ(step(m, 0.5f), std::nullopt); // inside the band: still A
    EXPECT_EQ(step(m, 0.6f), 1.0f);
    EXPECT_EQ(step(m, 0.5f), std::nullopt); // stays B
    EXPECT_EQ(step(m, 0.4f), 0.0f);
}

TEST(Morph, DiscreteBandEdgesAreInside)
{
    auto m = oneParameter(0.0f, 1.0f, true);
    EXPECT_EQ(step(m, 0.45f), 0.0f); // first send; 0.45 is inside the band
    EXPECT_EQ(step(m, 0.55f), std::nullopt);
    // nextafter gives the closest float above 0.55, the smallest step that leaves the band.
    // Between 0.45 and 0.55, both included, a discrete pair keeps its side.
    EXPECT_EQ(step(m, std::nextafter(0.55f, 1.0f)), 1.0f);
    EXPECT_EQ(step(m, 0.45f), std::nullopt);
    EXPECT_EQ(step(m, std::nextafter(0.45f, 0.0f)), 0.0f);
    EXPECT_EQ(step(m, 1.0f), 1.0f);
    EXPECT_EQ(step(m, 0.0f), 0.0f);
}

TEST(Morph, EveryRebuildResendsAllPairs)
{
    MorphState m;
    m.setSnapshot(SnapshotSlot::A, {entry("p0", 0.0f), entry("p1", 0.0f, true)});
    m.setSnapshot(SnapshotSlot::B, {entry("p0", 1.0f), entry("p1", 1.0f)});
    // At 0.7 the continuous p0 sends 0.7, and the discrete p1 crosses 0.55 and sends 1.0.
    EXPECT_EQ(m.evaluate(0.7f).size(), 2u);
    EXPECT_TRUE(m.evaluate(0.7f).empty());
    EXPECT_TRUE(m.pairs[1].side);

    // Capturing identical values still rebuilds the pairs, so the side and last sent value are
    // lost and both go out again.
    m.setSnapshot(SnapshotSlot::B, {entry("p0", 1.0f), entry("p1", 1.0f)});
    EXPECT_FALSE(m.pairs[1].side);
    EXPECT_EQ(m.position, 0.7f); // capture leaves the position alone
    EXPECT_EQ(m.evaluate(0.7f).size(), 2u);
}

TEST(Morph, RestoreClampsAndClearEmpties)
{
    MorphState m;
    m.restore({entry("p0", 0.0f)}, true, {entry("p0", 1.0f)}, true, 2.0f);
    EXPECT_EQ(m.position, 1.0f);
    ASSERT_EQ(m.pairs.size(), 1u);
    const auto changes = m.evaluate(1.0f);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].value, 1.0f);

    // B has an entry here, but its flag is false. The flag decides whether a snapshot counts, so
    // no pairs are made.
    m.restore({entry("p0", 0.0f)}, true, {entry("p0", 1.0f)}, false, -3.0f);
    EXPECT_EQ(m.position, 0.0f);
    EXPECT_TRUE(m.pairs.empty());
    EXPECT_FALSE(m.ready());

    m.restore({entry("p0", 0.0f)}, true, {entry("p0", 1.0f)}, true, 0.5f);
    m.clear();
    EXPECT_FALSE(m.hasA);
    EXPECT_FALSE(m.hasB);
    EXPECT_TRUE(m.a.empty() && m.b.empty() && m.pairs.empty());
    EXPECT_EQ(m.position, 0.0f);
    EXPECT_TRUE(m.evaluate(0.8f).empty());
    EXPECT_EQ(m.position, 0.8f);
}

TEST(Morph, NanPositionActsAsStart)
{
    auto m = oneParameter(0.25f, 0.75f, false);
    // NaN is treated as 0, so A's value is sent and the NaN is not stored.
    EXPECT_EQ(step(m, std::numeric_limits<float>::quiet_NaN()), 0.25f);
    EXPECT_EQ(m.position, 0.0f);
}

TEST(Morph, ChangeCarriesTheAddress)
{
    MorphState m;
    m.setSnapshot(SnapshotSlot::A, {entry("p4", 0.0f, false, 9, SlotKind::Fx, 2)});
    m.setSnapshot(SnapshotSlot::B, {entry("p4", 0.5f, false, 9, SlotKind::Fx, 2)});
    const auto changes = m.evaluate(1.0f);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].track, 9);
    EXPECT_EQ(changes[0].slot, SlotKind::Fx);
    EXPECT_EQ(changes[0].fxIndex, 2);
    EXPECT_EQ(changes[0].id, "p4");
    EXPECT_EQ(changes[0].value, 0.5f);
}

// Snapshot entries are keyed by the effect's place in its chain: an edit of the chain takes them
// (and the pairs, with what they last sent) to their plug-ins' new places, and drops those of a
// plug-in that went. Track 3 holds a voice "V" and effects "X", "Y", "Z" (each parameter named
// after its plug-in); track 5's effect "W" must never move.
TEST(Morph, EntriesFollowTheirPluginsThroughChainEdits)
{
    // W shares index 1 with Y but sits on track 5, so an edit that ignored the track would show up
    // in its place. Y is the only discrete entry.
    const auto snapshot = [](float value)
    {
        return std::vector<SnapshotEntry>{
            entry("V", value, false, 3, SlotKind::Voice, 0), entry("X", value, false, 3, SlotKind::Fx, 0),
            entry("Y", value, true, 3, SlotKind::Fx, 1), entry("Z", value, false, 3, SlotKind::Fx, 2),
            entry("W", value, false, 5, SlotKind::Fx, 1)};
    };
    struct Case
    {
        const char* name;
        std::function<void(MorphState&)> edit;
        std::map<std::string, int> places; // parameter -> effect index after the edit (-1: the voice)
    };
    const std::map<std::string, int> unchanged{{"V", -1}, {"X", 0}, {"Y", 1}, {"Z", 2}, {"W", 1}};
    // moveEffect takes track, old index and new index. Moving 0 to 2 puts X last and shifts Y and
    // Z down to 0 and 1.
    const Case cases[] = {
        {"first effect to the end",
         [](MorphState& m) { m.moveEffect(3, 0, 2); },
         {{"V", -1}, {"X", 2}, {"Y", 0}, {"Z", 1}, {"W", 1}}},
        {"last effect to the front",
         [](MorphState& m) { m.moveEffect(3, 2, 0); },
         {{"V", -1}, {"X", 1}, {"Y", 2}, {"Z", 0}, {"W", 1}}},
        {"one place later",
         [](MorphState& m) { m.moveEffect(3, 1, 2); },
         {{"V", -1}, {"X", 0}, {"Y", 2}, {"Z", 1}, {"W", 1}}},
        {"moved onto itself", [](MorphState& m) { m.moveEffect(3, 1, 1); }, unchanged},
        {"another track's chain", [](MorphState& m) { m.moveEffect(4, 0, 2); }, unchanged},
        {"middle effect removed",
         [](MorphState& m) { m.removeEffect(3, 1); },
         {{"V", -1}, {"X", 0}, {"Z", 1}, {"W", 1}}},
        {"first effect removed",
         [](MorphState& m) { m.removeEffect(3, 0); },
         {{"V", -1}, {"Y", 0}, {"Z", 1}, {"W", 1}}},
        {"effect's plug-in replaced",
         [](MorphState& m) {
             // Forgetting a slot drops its entries without renumbering, so Z stays at 2, whereas
             // removing effect 1 moves Z to 1.
             m.forgetSlot(3, SlotRef{SlotKind::Fx, 1});
         },
         {{"V", -1}, {"X", 0}, {"Z", 2}, {"W", 1}}},
        {"voice replaced",
         [](MorphState& m) {
             m.forgetSlot(3, SlotRef{SlotKind::Voice, 0});
         },
         {{"X", 0}, {"Y", 1}, {"Z", 2}, {"W", 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MorphState m;
        m.setSnapshot(SnapshotSlot::A, snapshot(0.0f));
        m.setSnapshot(SnapshotSlot::B, snapshot(1.0f));
        // Must run before the edit, so that the pairs hold sent values and Y is on side B when
        // they are moved.
        ASSERT_EQ(m.evaluate(0.7f).size(), 5u);
        c.edit(m);

        const auto placesIn = [](const auto& items)
        {
            std::map<std::string, int> places;
            for (const auto& item : items)
                places[item.id] = item.slot == SlotKind::Voice ? -1 : item.fxIndex;
            return places;
        };
        EXPECT_EQ(placesIn(m.a), c.places);
        EXPECT_EQ(placesIn(m.b), c.places);
        EXPECT_EQ(placesIn(m.pairs), c.places);
        // The pairs are those the renumbered snapshots make, and keep what they sent: the same
        // position sends nothing, the end sends each value to the plug-in's place now.
        EXPECT_TRUE(m.evaluate(0.7f).empty());
        // At 0.7 only Y has switched sides; continuous pairs leave the flag false.
        for (const auto& pair : m.pairs)
            EXPECT_EQ(pair.side, pair.id == "Y");
        std::map<std::string, int> sentTo;
        for (const auto& change : m.evaluate(1.0f))
        {
            EXPECT_EQ(change.track, change.id == "W" ? 5 : 3);
            sentTo[change.id] = change.slot == SlotKind::Voice ? -1 : change.fxIndex;
        }
        // Erasing a missing key does nothing, so this also fits the cases where Y was dropped.
        auto continuous = c.places;
        continuous.erase("Y"); // a discrete pair already on B sends nothing at the end
        EXPECT_EQ(sentTo, continuous);
    }
}
