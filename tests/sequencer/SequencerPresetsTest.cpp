// Voice presets, genres, sound variants, sound engines and pattern templates changing tracks.
#include "EngineTestSupport.h"

#include "sequencer/GenerativeMachine.h"
#include "sequencer/SequencerSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace vesk;
using T = SequencerCommandType;

namespace
{

// Sends preset, genre, variant, engine and template commands to a sequencer engine and checks what
// they leave on the track: ids, parameters and steps. A test applies commands through the fixture
// and reads the track back, so the order of calls inside a test matters, as each builds on the
// state the last one left. Setting a role usually comes first, because genres, templates and
// variants depend on the voice preset it loads. The sound helper renders one note directly, for
// the test that needs a voice playing when the engine changes.
struct Presets : ::testing::Test, test::LinkFixture
{
    // Starts an OSC-1 voice on a track by rendering a block with an audio buffer.
    void sound(int t)
    {
        float left[64] = {};
        float right[64] = {};
        float* out[2] = {left, right};
        SequencerNoteOn on;
        on.track = static_cast<std::uint8_t>(t);
        on.note = 60;
        on.velocity = 100;
        // Cleared first so that the block renders this one note and nothing left over from earlier
        // commands.
        engine().events.noteOns.clear();
        engine().events.noteOns.push(on);
        engine().voices.render(engine().song, engine().events, out, 64, 48000.0);
    }
};

} // namespace

TEST_F(Presets, SetRoleOnAEuclideanTrackBringsTheWholeVoicePreset)
{
    // The machine is chosen before the role, so the preset's template has to land in the euclidean
    // parameters: 4 pulses over 16 steps with no rotation.
    track(2).machine = MachineType::Euclidean;
    apply(T::SetRole, 2, 1); // "TECHNO KICK"
    const SequencerTrack& t = track(2);
    EXPECT_EQ(t.voicePreset, 1);
    EXPECT_EQ(t.soundEngine, 1);
    EXPECT_EQ(t.genre, 4);
    EXPECT_EQ(t.patternTemplate, 1);
    EXPECT_EQ(t.params.value(ParamId::Steps), 16);
    EXPECT_EQ(t.params.value(ParamId::Pulses), 4);
    EXPECT_EQ(t.params.value(ParamId::Rot), 0);
    EXPECT_EQ(t.params.value(ParamId::Div), 4);
    EXPECT_EQ(t.params.value(ParamId::Prob), 100);
    EXPECT_EQ(t.params.value(ParamId::Gate), 45);
    // Loading a preset does not count as an edit of the playing variation.
    EXPECT_FALSE(t.playingVariation().modified);

    // 0 and 16 both lie outside the preset ids, so preset 1 from above stays in place.
    apply(T::SetRole, 2, 0);
    apply(T::SetRole, 2, 16);
    EXPECT_EQ(track(2).voicePreset, 1);
}

TEST_F(Presets, SetSoundEngineClearsThePresetAndResetsVoicesOnlyOnAChange)
{
    apply(T::SetRole, 0, 1);
    sound(0);
    ASSERT_EQ(engine().voices.activeVoices(1), 1);
    // Choosing the engine by hand drops the preset, genre and template ids even when the engine is
    // already the current one, but the sounding voice is left to play on.
    apply(T::SetSoundEngine, 0, 1); // the same engine
    EXPECT_EQ(track(0).voicePreset, 0);
    EXPECT_EQ(track(0).genre, 0);
    EXPECT_EQ(track(0).patternTemplate, 0);
    EXPECT_EQ(engine().voices.activeVoices(1), 1);
    // A real change of engine, 1 to 2, ends the voice that the same-engine command spared.
    apply(T::SetSoundEngine, 0, 2);
    EXPECT_EQ(track(0).soundEngine, 2);
    EXPECT_EQ(engine().voices.activeVoices(1), 0);
    // 5 is refused, so the cycle below starts from 2.
    apply(T::SetSoundEngine, 0, 5);
    EXPECT_EQ(track(0).soundEngine, 2);
    apply(T::CycleSoundEngine); // 2 -> 4
    EXPECT_EQ(track(0).soundEngine, 4);
}

TEST_F(Presets, GenresMustBelongToThePreset)
{
    apply(T::SetGenre, 0, 0); // no preset: only genre 0
    EXPECT_EQ(track(0).genre, 0);
    apply(T::SetGenre, 0, 3);
    EXPECT_EQ(track(0).genre, 0);

    // The preset arrives with genre 4, so genre 1 below is a real change and its Decay and Vel
    // come from the genre's voicing.
    apply(T::SetRole, 0, 1);
    apply(T::SetGenre, 0, 1); // MINIMAL TECHNO voicing of TECHNO KICK
    EXPECT_EQ(track(0).genre, 1);
    EXPECT_EQ(track(0).params.value(ParamId::Decay), 210);
    EXPECT_EQ(track(0).params.value(ParamId::Vel), 118);
    // Genre 0 is accepted only while the track has no preset; now it is refused and genre 1 stays.
    apply(T::SetGenre, 0, 0);
    EXPECT_EQ(track(0).genre, 1);
    int foreign = 0;
    for (const int genre : {1, 2, 3, 4, 5, 6, 7, 8, 9}) // genres that are not among this preset's pairs
    {
        // The pairs are looked up in the table and not listed here, so the test still holds when
        // genres are added to the preset.
        const bool paired =
            std::any_of(presetGenres().begin(), presetGenres().end(),
                        [&](const auto& pair)
                        { return pair.voicePreset == track(0).voicePreset && pair.genre == genre; });
        if (paired)
            continue;
        ++foreign;
        apply(T::SetGenre, 0, static_cast<float>(genre));
        EXPECT_EQ(track(0).genre, 1) << genre;
    }
    // Without this the loop could skip all nine genres as paired and pass without testing a
    // refusal.
    EXPECT_GT(foreign, 0);
}

TEST_F(Presets, SoundVariantsAreRepeatableOffsetsOverThePlainVoicing)
{
    apply(T::SetRole, 0, 1);
    apply(T::SetSoundVariant, 0, 0); // the plain voicing (the template's own settings give way)
    const TrackParameterValues plain = track(0).params;
    apply(T::SetSoundVariant, 0, 5);
    const TrackParameterValues five = track(0).params;
    EXPECT_NE(five, plain);
    EXPECT_EQ(track(0).soundVariant, 5);
    // Going back to 0 restores the plain values exactly, which shows that a variant is worked out
    // from the voicing and not added on top of the variant before it.
    apply(T::SetSoundVariant, 0, 0);
    EXPECT_EQ(track(0).params, plain);
    apply(T::SetSoundVariant, 0, 5);
    EXPECT_EQ(track(0).params, five);
    // Variants run from 0 to 15, so 16 is refused and 5 stays.
    apply(T::SetSoundVariant, 0, 16);
    EXPECT_EQ(track(0).soundVariant, 5);
}

TEST_F(Presets, LoadingAUserEntryKeepsThePatternAndSwitchesToSamples)
{
    std::vector<VoicePresetEntry> list;
    buildVoicePresets(list);
    VoicePresetEntry user;
    user.kind = 1;
    user.role = Role::Perc;
    user.id = 77;
    user.name = "MY PERC";
    user.detail = "my-perc.wav";
    list.push_back(user);
    // The user entry was pushed at the end of the list; sorting puts it with the other PERC
    // entries before the engine takes the list over.
    sortVoicePresets(list);
    engine().setVoicePresets(std::move(list));

    // The first PERC entry is a built-in one; stepping through the role reaches the user entry.
    apply(T::LoadRolePreset, 0, Role::Perc);
    EXPECT_NE(track(0).voicePreset, 0);
    // Step 3 and PULSES 7 are marks made by hand. A user entry must leave them alone, while a
    // built-in preset brings its own pattern.
    apply(T::ToggleStep, 3);
    track(0).params.values[ParamId::Pulses] = 7;
    const SequencerPage page = track(0).livePage;
    // The limit of 10 steps turns an unreachable user entry into a failed assertion below instead
    // of an endless loop.
    for (int i = 0; i < 10 && engine().presetSelection[0].kind != 1; ++i)
    {
        apply(T::StepPreset, 0, 1);
        if (engine().presetSelection[0].kind != 1)
        {
            // Another built-in preset was loaded on the way and may have rewritten the pattern, so
            // the marks are put back, live and stored. The step that reaches the user entry then
            // starts from the marked state.
            track(0).livePage = page;
            track(0).storeLivePage();
            track(0).params.values[ParamId::Pulses] = 7;
        }
    }
    ASSERT_EQ(engine().presetSelection[0].kind, 1);
    EXPECT_EQ(engine().presetSelection[0].id, 77);
    // Engine 4 plays samples. The voice preset is 0 because a user entry is known by the kind and
    // id in presetSelection, not by a built-in preset id.
    EXPECT_EQ(track(0).soundEngine, 4);
    EXPECT_EQ(track(0).voicePreset, 0);
    EXPECT_EQ(track(0).params.value(ParamId::Pulses), 7);
    EXPECT_EQ(track(0).livePage, page);

    SequencerSnapshot s;
    engine().buildSnapshot(s);
    // The snapshot shows the entry's name as the preset name and its detail, the file name, as the
    // user preset name.
    EXPECT_STREQ(s.presetName, "MY PERC");
    EXPECT_STREQ(s.userPresetName, "my-perc.wav");
    EXPECT_EQ(s.userPresetId, 77);
    EXPECT_EQ(s.role, Role::Perc);
}

TEST_F(Presets, StepPresetWrapsWithinTheRole)
{
    apply(T::LoadRolePreset, 0, Role::Kick);
    const int first = track(0).voicePreset;
    apply(T::StepPreset, 0, 1);
    const int second = track(0).voicePreset;
    EXPECT_NE(second, first);
    apply(T::StepPreset, 0, 1); // KICK has two entries: back to the first
    EXPECT_EQ(track(0).voicePreset, first);
    // Stepping back from the first entry wraps to the last one, which in a role of two is the
    // second.
    apply(T::StepPreset, 0, -1);
    EXPECT_EQ(track(0).voicePreset, second);

    // The track stepped is the selected one; the 0 does not choose it, as the tests that set
    // selectedTrack show.
    apply(T::StepPresetRole, 0, 1); // KICK -> SNARE has no entry, on to the next role that has one
    const VoicePreset* preset = findVoicePreset(track(0).voicePreset);
    ASSERT_NE(preset, nullptr);
    EXPECT_GT(preset->role, Role::Kick);
}

TEST_F(Presets, PatternTemplateOnAStepTrackRewritesTheLiveAndStoredPage)
{
    apply(T::SetRole, 0, 1);
    // Toggling inverts all 16 steps, so a page that already had the template's steps 0, 4, 8 and
    // 12 now has the other twelve on, and the template must both set and clear steps.
    for (int s = 0; s < 16; ++s)
        apply(T::ToggleStep, s);
    apply(T::SetPatternTemplate, 0, 1);
    for (int s = 0; s < 16; ++s)
    {
        const bool on = s % 4 == 0;
        EXPECT_EQ(track(0).livePage.steps[static_cast<std::size_t>(s)].on, on) << s;
    }
    EXPECT_EQ(track(0).livePage.steps[4].velocity, 112);
    EXPECT_TRUE(track(0).livePage.steps[4].velocityAuthored);
    // The template has to reach the stored page as well as the live one.
    EXPECT_EQ(track(0).playingVariation().pages[0], track(0).livePage);

    apply(T::SetPatternVariant, 0, 1); // class 0 of template 1: PULSES 5, step 14 on
    EXPECT_TRUE(track(0).livePage.steps[14].on);
    EXPECT_EQ(track(0).params.value(ParamId::Pulses), 5);
    EXPECT_EQ(track(0).patternVariant, 1);

    apply(T::SetPatternTemplate, 0, 7); // not a template of TECHNO KICK
    EXPECT_EQ(track(0).patternTemplate, 1);
}

TEST_F(Presets, GenreVoicingTable)
{
    // The last argument is the value to fall back on. Here the table's 380 wins over the 1 passed
    // in, while the last three calls find no entry and give their 55, 55 and 9 back.
    EXPECT_EQ(genreVoicing(1, 3, ParamId::Decay, 1), 380);
    EXPECT_EQ(genreVoicing(8, 8, ParamId::Voice0, 0), 2);
    EXPECT_EQ(genreVoicing(3, 1, ParamId::Tone, 55), 55); // preset 3 is never voiced
    EXPECT_EQ(genreVoicing(1, 6, ParamId::Tone, 55), 55); // genre not listed
    EXPECT_EQ(genreVoicing(1, 1, ParamId::Spread, 9), 9); // id not in the entry
}

TEST_F(Presets, StepGenreAndTemplateWalkThePresetsPairsBothWays)
{
    engine().status.selectedTrack = 3;
    apply(T::StepGenre, 0, 1);
    apply(T::StepPatternTemplate, 0, 1);
    EXPECT_EQ(track(3).genre, 0) << "a track without a voice preset has no pairs to step through";

    apply(T::SetRole, 3, 1); // "TECHNO KICK"
    const int preset = track(3).voicePreset;
    // Collected in table order, because stepping follows that order and not the numeric order of
    // the ids.
    std::vector<int> genres;
    for (const auto& pair : presetGenres())
        if (pair.voicePreset == preset)
            genres.push_back(pair.genre);
    std::vector<int> templates;
    for (const auto& pair : presetTemplates())
        if (pair.voicePreset == preset)
            templates.push_back(pair.patternTemplate);
    // With a single genre a step would land where it started and prove nothing. One template is
    // enough below, as (0 + 1 - 1) % 1 is still 0.
    ASSERT_GE(genres.size(), 2u);
    ASSERT_GE(templates.size(), 1u);

    const auto at = [](const std::vector<int>& values, int v)
    { return static_cast<int>(std::find(values.begin(), values.end(), v) - values.begin()); };
    const int g = at(genres, track(3).genre);
    const int n = static_cast<int>(genres.size());
    apply(T::StepGenre, 0, 1);
    EXPECT_EQ(track(3).genre, genres[static_cast<std::size_t>((g + 1) % n)]);
    // Two steps back from g + 1 end on g - 1. Adding n keeps the index from going negative: with g
    // = 0 and n = 2 it is (0 + 2 - 1) % 2 = 1.
    apply(T::StepGenre, 0, -1);
    apply(T::StepGenre, 0, -1);
    EXPECT_EQ(track(3).genre, genres[static_cast<std::size_t>((g + n - 1) % n)]);

    const int p = at(templates, track(3).patternTemplate);
    const int m = static_cast<int>(templates.size());
    apply(T::StepPatternTemplate, 0, -1);
    EXPECT_EQ(track(3).patternTemplate, templates[static_cast<std::size_t>((p + m - 1) % m)]);
}

TEST_F(Presets, StepSoundAndPatternVariantsWrapOverSixteen)
{
    engine().status.selectedTrack = 2;
    apply(T::StepSoundVariant, 0, 1);
    apply(T::StepPatternVariant, 0, 1);
    EXPECT_EQ(track(2).soundVariant, 0) << "no voice preset: nothing to step";
    EXPECT_EQ(track(2).patternVariant, 0);

    apply(T::SetRole, 2, 1); // "TECHNO KICK", with a pattern template
    // Pattern variants belong to a template, so stepping them needs one on the track.
    ASSERT_NE(track(2).patternTemplate, 0);
    apply(T::SetSoundVariant, 2, 0);
    apply(T::SetPatternVariant, 2, 0);
    // From 0 one step back wraps to 15, and two steps forward pass 0 and end on 1.
    apply(T::StepSoundVariant, 0, -1);
    EXPECT_EQ(track(2).soundVariant, 15);
    apply(T::StepSoundVariant, 0, 1);
    apply(T::StepSoundVariant, 0, 1);
    EXPECT_EQ(track(2).soundVariant, 1);

    apply(T::StepPatternVariant, 0, -1);
    EXPECT_EQ(track(2).patternVariant, 15);
    apply(T::StepPatternVariant, 0, 1);
    apply(T::StepPatternVariant, 0, 1);
    EXPECT_EQ(track(2).patternVariant, 1);
    const TrackParameterValues stepped = track(2).params;
    const SequencerPage steppedPage = track(2).livePage;
    // Setting variant 1 again must change neither parameters nor steps, so the three steps before
    // it left nothing behind.
    apply(T::SetPatternVariant, 2, 1); // stepping lands exactly where setting does
    EXPECT_EQ(track(2).params, stepped);
    EXPECT_EQ(track(2).livePage, steppedPage);
}

TEST_F(Presets, EncoderPageZeroOfAPresetTrackStepsRolePresetAndSoundVariant)
{
    apply(T::SetRole, 0, 1);
    apply(T::SetSoundVariant, 0, 0);
    apply(T::SetEncoderPage, 0, 0);
    const int preset = track(0).voicePreset;

    apply(T::AdjustParameter, 6, 0); // no movement, no step
    EXPECT_EQ(track(0).soundVariant, 0);
    apply(T::AdjustParameter, 6, 3); // one step whatever the amount
    EXPECT_EQ(track(0).soundVariant, 1);
    // Two turns of -2 are still two single steps: 1 to 0, then 0 to 15.
    apply(T::AdjustParameter, 6, -2);
    apply(T::AdjustParameter, 6, -2);
    EXPECT_EQ(track(0).soundVariant, 15);
    apply(T::ResetParameter, 6);
    EXPECT_EQ(track(0).soundVariant, 0);

    apply(T::ResetParameter, 0); // role and preset slots have nothing to reset
    apply(T::ResetParameter, 1);
    EXPECT_EQ(track(0).voicePreset, preset);

    // Slot 1 walks the presets within the role, while slot 0 below moves to another role.
    apply(T::AdjustParameter, 1, 1); // the next KICK preset
    const VoicePreset* next = findVoicePreset(track(0).voicePreset);
    ASSERT_NE(next, nullptr);
    EXPECT_NE(track(0).voicePreset, preset);
    EXPECT_EQ(next->role, Role::Kick);
    apply(T::AdjustParameter, 0, 1); // on to the next role
    const VoicePreset* other = findVoicePreset(track(0).voicePreset);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other->role, Role::Kick);
}

TEST_F(Presets, PatternTemplatesReachAGenerativeEuclidTrackThroughItsGeneratorRows)
{
    // Track 0 plays the euclidean machine, track 1 the generative one in EUCLID mode: the same
    // template and variant must give the same rhythm on both.
    track(0).machine = MachineType::Euclidean;
    track(1).machine = MachineType::Generative;
    track(1).generatorMode = GenMode::Euclid;
    // Track 2 is the control: a generative track whose mode is not EUCLID.
    track(2).machine = MachineType::Generative;
    track(2).generatorMode = GenMode::Turing;
    for (int t : {0, 1, 2})
        apply(T::SetRole, t, 1); // "TECHNO KICK", template "FOUR ON FLOOR"
    const auto rows = [this](int t)
    {
        const GeneratorParameters& g = track(t).generatorParams;
        return std::vector<int>{g.at(GenMode::Euclid, GenRow::EuclidSteps),
                                g.at(GenMode::Euclid, GenRow::EuclidPulses),
                                g.at(GenMode::Euclid, GenRow::EuclidRotate)};
    };
    // Reads the machine's own parameters, in the same order as rows, so that the two lists can be
    // compared directly.
    const auto machine = [this](int t)
    {
        const TrackParameterValues& p = track(t).params;
        return std::vector<int>{p.value(ParamId::Steps), p.value(ParamId::Pulses), p.value(ParamId::Rot)};
    };
    EXPECT_EQ(machine(0), (std::vector<int>{16, 4, 0}));
    EXPECT_EQ(rows(1), machine(0));

    for (int v : {3, 9, 15})
    {
        for (int t : {0, 1})
            apply(T::SetPatternVariant, t, static_cast<float>(v));
        EXPECT_EQ(track(1).patternVariant, v);
        // Track 0 is the reference, so no variant's numbers are fixed here. The generative track
        // holds the rhythm twice, in its parameters and in its EUCLID rows, and both must follow.
        EXPECT_EQ(machine(1), machine(0)) << "variant " << v;
        EXPECT_EQ(rows(1), machine(0)) << "variant " << v;
    }

    // Copied after the role was set, so only the variant command is measured: its number is kept
    // but no generator row moves.
    const GeneratorParameters turing = track(2).generatorParams;
    apply(T::SetPatternVariant, 2, 3); // other generator modes keep their rows
    EXPECT_EQ(track(2).generatorParams, turing);
    EXPECT_EQ(track(2).patternVariant, 3);
}

TEST_F(Presets, UserSamplesTakeTheirRolesGenreAndFreshTracksStepFromTheEnds)
{
    std::vector<VoicePresetEntry> list;
    // Role 0 is skipped, as it stands for no role. With one entry per role and id 100 + role, an
    // id tells which role was loaded.
    for (int role = 1; role <= kRoleCount; ++role)
    {
        VoicePresetEntry user;
        user.kind = 1;
        user.role = static_cast<TrackRole>(role);
        user.id = 100 + role;
        user.name = "USER";
        user.detail = "user.wav";
        list.push_back(user);
    }
    engine().setVoicePresets(list);

    // role -> the genre a user sample of that role plays with
    constexpr int kGenre[kRoleCount + 1] = {0, 4, 4, 4, 4, 4, 8, 2, 8, 8, 6, 6, 4, 6, 4, 8};
    // Index 0 of the table is only a filler. Role 6, for example, must give genre 8 and role 7
    // genre 2.
    for (int role = 1; role <= kRoleCount; ++role)
    {
        apply(T::LoadRolePreset, 0, static_cast<float>(role));
        EXPECT_EQ(engine().presetSelection[0].id, 100 + role);
        EXPECT_EQ(track(0).soundEngine, 4) << role;
        EXPECT_EQ(track(0).genre, kGenre[role]) << role;
    }

    engine().status.selectedTrack = 1;
    apply(T::StepPresetRole, 0, -1); // no entry yet: backwards starts from the last role
    EXPECT_EQ(engine().presetSelection[1].id, 100 + kRoleCount);
    engine().status.selectedTrack = 2;
    apply(T::StepPreset, 0, 1); // no entry yet: the first entry of the first role
    EXPECT_EQ(engine().presetSelection[2].id, 101);
}
