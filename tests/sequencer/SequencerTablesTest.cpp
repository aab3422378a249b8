/*
 * Pins the contents of the sequencer's constant tables and the behaviour of the lookups over them.
 * Tests fetch rows by id or by index, compare chosen fields, and probe ids just outside a table,
 * where find functions give null and name functions give an empty string. Ids that link one table
 * to another, such as a preset's genre, are checked to resolve. The last two tests work on lists
 * of VoicePresetEntry and check the order in which sorting leaves them. The tests share no state,
 * so they can run in any order.
 */
#include "sequencer/SequencerTables.h"
#include "sequencer/SequencerCatalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk
{
namespace
{

// One id sequence runs through the three tables without a gap: machine rows hold 0 to 15, voice
// rows 16 to 19 and master rows 20 to 22. A row inserted in one table therefore shifts the ids of
// the rows after it.
TEST(SequencerParameters, TablesHoldEveryRowInIdOrder)
{
    // The sizes are asserted, not just expected, because the fixed indices further down would read
    // past the end of a shorter table.
    ASSERT_EQ(machineParameters().size(), 16u);
    ASSERT_EQ(voiceParameters().size(), 4u);
    ASSERT_EQ(masterParameters().size(), 3u);
    // The counter is not reset between tables, so the first voice row must have id 16 and the
    // first master row id 20.
    int id = 0;
    for (auto table : {machineParameters(), voiceParameters(), masterParameters()})
        for (const auto& p : table)
        {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.id, id++);
            EXPECT_EQ(p.step, 1);
            EXPECT_LE(p.min, p.defaultValue);
            EXPECT_GE(p.max, p.defaultValue);
        }
    // Within the machine table the index equals the id. In the voice table index 2 is id 18, and
    // in the master table index 2 is id 22.
    const auto& rot = machineParameters()[2];
    EXPECT_STREQ(rot.name, "ROT");
    EXPECT_EQ(rot.min, -63);
    EXPECT_EQ(rot.max, 63);
    const auto& accent = machineParameters()[12];
    EXPECT_STREQ(accent.name, "ACCENT");
    EXPECT_EQ(accent.defaultValue, 120);
    EXPECT_STREQ(voiceParameters()[2].name, "DECAY");
    EXPECT_EQ(voiceParameters()[2].max, 5000);
    EXPECT_EQ(voiceParameters()[2].format, 8);
    EXPECT_EQ(masterParameters()[2].defaultValue, 80);
}

// Only the low byte of the id counts. 256 + 22 is 278, whose low byte is 22, so it finds MASTER,
// while -1 becomes 255, which has no row.
TEST(SequencerParameters, FindByIdUsesTheLowByte)
{
    ASSERT_NE(findSequencerParameter(20), nullptr);
    EXPECT_STREQ(findSequencerParameter(20)->name, "TEMPO");
    EXPECT_STREQ(findSequencerParameter(16)->name, "WAVE");
    EXPECT_STREQ(findSequencerParameter(0)->name, "STEPS");
    EXPECT_STREQ(findSequencerParameter(256 + 22)->name, "MASTER");
    // 23 is the first id after the last master row.
    EXPECT_EQ(findSequencerParameter(23), nullptr);
    EXPECT_EQ(findSequencerParameter(255), nullptr);
    EXPECT_EQ(findSequencerParameter(-1), nullptr);
}

// A value outside the labels gives null and is not clamped to the nearest label, so a caller must
// be ready for null.
TEST(SequencerParameters, LabelsNameValuesFromMin)
{
    const auto& div = *findSequencerParameter(ParamId::Div);
    const auto& scale = *findSequencerParameter(ParamId::Scale);
    EXPECT_STREQ(parameterLabel(div, 4), "1/16");
    EXPECT_STREQ(parameterLabel(div, 0), "1/1");
    EXPECT_EQ(parameterLabel(div, 7), nullptr);
    EXPECT_EQ(parameterLabel(div, -1), nullptr);
    // With 21 labels the last valid value is 20, and 21 is the first to give null.
    EXPECT_EQ(scale.labelCount, 21);
    EXPECT_STREQ(parameterLabel(scale, 20), "PERS");
    EXPECT_STREQ(parameterLabel(scale, 19), "WH OCT");
    EXPECT_EQ(parameterLabel(scale, 21), nullptr);
    // A value of 100 is within the range of this parameter, but it has no labels, so the answer is
    // still null.
    EXPECT_EQ(parameterLabel(*findSequencerParameter(ParamId::Vel), 100), nullptr);
    EXPECT_STREQ(parameterLabel(*findSequencerParameter(ParamId::Voice0), 3), "SQR");
    // The scale labels and the scale table are read separately but must agree index by index. A
    // scale added to or moved in one of them needs the same change in the other.
    for (int i = 0; i < 21; ++i)
        EXPECT_STREQ(scale.labels[i], scales()[static_cast<std::size_t>(i)].shortName);
}

// For a list parameter the encoder amount is halved before it is added, so that short lists move
// more slowly than plain numbers. The result then stays within the parameter's min and max.
TEST(SequencerParameters, EncoderAmountsHalveForListsAndClamp)
{
    const auto& scale = *findSequencerParameter(ParamId::Scale);
    const auto& vel = *findSequencerParameter(ParamId::Vel);
    const auto& pan = *findSequencerParameter(17);
    EXPECT_TRUE(isListParameter(scale));
    EXPECT_TRUE(isListParameter(*findSequencerParameter(ParamId::Div)));
    EXPECT_TRUE(isListParameter(*findSequencerParameter(ParamId::Voice0)));
    EXPECT_FALSE(isListParameter(vel));
    // Halving drops the fraction toward zero: 1 becomes 0 and leaves 5 alone, 3 becomes 1 and
    // gives 6, and -3 becomes -1 and gives 4. Rounding down would turn -3 into -2 and give 3.
    EXPECT_EQ(adjustedParameterValue(scale, 5, 1), 5);
    EXPECT_EQ(adjustedParameterValue(scale, 5, 3), 6);
    EXPECT_EQ(adjustedParameterValue(scale, 5, -3), 4);
    // A plain number takes the full amount. 100 + 50 is 150 and stops at 127, and 0 - 250 stops at
    // -100.
    EXPECT_EQ(adjustedParameterValue(vel, 100, 50), 127);
    EXPECT_EQ(adjustedParameterValue(pan, 0, -250), -100);
    EXPECT_EQ(adjustedParameterValue(vel, 100, -7), 93);
}

TEST(SequencerParameters, ScalesMachineTypesAndShiftTable)
{
    ASSERT_EQ(scales().size(), 21u);
    // The number of notes in each scale, in id order: for example 6 for Blues at id 7 and 8 for
    // the octatonic scale at id 19.
    const int expectedCounts[21] = {12, 7, 7, 7, 5, 7, 7, 6, 5, 7, 7, 7, 6, 7, 7, 7, 5, 5, 6, 8, 7};
    for (int i = 0; i < 21; ++i)
    {
        const auto& s = scales()[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.id, i);
        EXPECT_EQ(s.count, expectedCounts[i]) << s.name;
        // Each scale starts at 0 and rises strictly, so it holds no duplicate notes. The unused
        // slots up to 12 are 0 as well, which is also the value of the first note, so only count
        // tells where a scale ends.
        EXPECT_EQ(s.intervals[0], 0);
        for (int k = 1; k < s.count; ++k)
            EXPECT_LT(s.intervals[k - 1], s.intervals[k]) << s.name;
        for (int k = s.count; k < 12; ++k)
            EXPECT_EQ(s.intervals[k], 0);
    }
    const auto& blues = scales()[7];
    EXPECT_STREQ(blues.name, "Blues");
    EXPECT_EQ(blues.intervals[3], 6);
    EXPECT_EQ(blues.group, 4);
    EXPECT_STREQ(scales()[19].name, "Whole-Half Octatonic");
    // Unlike the find functions, this lookup clamps: values below the table give the first scale
    // and values above it the last, so there is a row for either.
    EXPECT_EQ(scaleForValue(-4).id, 0);
    EXPECT_EQ(scaleForValue(99).id, 20);

    EXPECT_EQ(machineTypes().size(), 4u);
    EXPECT_STREQ(machineTypeName(3), "GEN");
    EXPECT_STREQ(machineTypeName(4), "ARP");
    // Machine types are numbered from 1 to 4, and 0 is not a valid type.
    EXPECT_FALSE(isValidMachineType(0));
    EXPECT_TRUE(isValidMachineType(1));
    EXPECT_FALSE(isValidMachineType(5));

    ASSERT_EQ(shiftTable().size(), 3u);
    EXPECT_TRUE(shiftEnables(1));
    EXPECT_TRUE(shiftEnables(2));
    EXPECT_TRUE(shiftEnables(3));
    // 7 contains the bits of 1, 2 and 3 and is still refused, so the argument is matched as a
    // whole number and not as a bit mask.
    EXPECT_FALSE(shiftEnables(7));
}

// Role names also use the low byte: 256 + 6 finds role 6. Ids outside 1 to 15 give an empty
// string, never null in the cases here, so the result can be compared as text directly.
TEST(SequencerCatalog, RoleNames)
{
    EXPECT_STREQ(roleName(1), "KICK");
    EXPECT_STREQ(roleName(11), "TEXTURE");
    EXPECT_STREQ(roleName(15), "MISC");
    EXPECT_STREQ(roleName(256 + 6), "BASS");
    EXPECT_STREQ(roleName(0), "");
    EXPECT_STREQ(roleName(16), "");
    EXPECT_STREQ(roleName(255), "");
}

// The ids in these tables start at 1, so row i has id i + 1, and 0 finds nothing.
TEST(SequencerCatalog, TableSizesAndSpotValues)
{
    EXPECT_EQ(genres().size(), 9u);
    EXPECT_EQ(patternTemplates().size(), 13u);
    EXPECT_EQ(voicePresets().size(), 15u);
    EXPECT_EQ(presetGenres().size(), 95u);
    EXPECT_EQ(presetTemplates().size(), 47u);
    EXPECT_EQ(soundEngines().size(), 4u);
    EXPECT_EQ(generatorModes().size(), 3u);
    EXPECT_EQ(generatorLayouts().size(), 3u);

    EXPECT_STREQ(findGenre(8)->name, "ELECTRONICA / IDM");
    EXPECT_STREQ(findGenre(9)->description, "Acid and trance-adjacent motion");
    EXPECT_EQ(findGenre(0), nullptr);
    EXPECT_EQ(findGenre(10), nullptr);
    // For the same missing ids findGenre gives null and genreName gives an empty string.
    EXPECT_STREQ(genreName(10), "");
    EXPECT_STREQ(genreName(0), "");
    EXPECT_STREQ(findPatternTemplate(13)->name, "CLOSED 16THS");
    EXPECT_STREQ(findPatternTemplate(9)->description, "Acid/trance-adjacent motif");
    EXPECT_EQ(findPatternTemplate(14), nullptr);

    // Every preset fills all eight settings and all eight macros, and its engine, genre and
    // template ids all lead to existing rows.
    for (int i = 0; i < 15; ++i)
    {
        const auto& p = voicePresets()[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.id, i + 1);
        EXPECT_EQ(p.settingCount, 8);
        EXPECT_EQ(p.macroCount, 8);
        EXPECT_NE(findSoundEngine(p.soundEngine), nullptr);
        EXPECT_NE(findGenre(p.genre), nullptr);
        EXPECT_NE(findPatternTemplate(p.patternTemplate), nullptr);
    }
    const VoicePreset& bell = *findVoicePreset(7);
    EXPECT_STREQ(bell.name, "BELL PLUCK");
    EXPECT_EQ(bell.role, Role::Pluck);
    EXPECT_STREQ(bell.style, "Trance / electronica / IDM");
    // A macro carries its own label. Parameter 16 is called WAVE in the voice table, but this
    // preset shows it as RATIO.
    EXPECT_STREQ(bell.macros[0].label, "RATIO");
    EXPECT_EQ(bell.macros[0].value, 7);
    EXPECT_EQ(bell.macros[0].parameter, 16);
    EXPECT_EQ(bell.settings[7].parameter, ParamId::Spread);
    EXPECT_EQ(bell.settings[7].value, 32);
    const VoicePreset& sample = *findVoicePreset(10);
    EXPECT_EQ(sample.soundEngine, 4);
    EXPECT_EQ(sample.settings[2].parameter, 19); // PITCH
    EXPECT_EQ(sample.settings[7].parameter, ParamId::RndTime);
    EXPECT_EQ(sample.settings[7].value, 28);
    EXPECT_EQ(sample.macros[2].format, 3);
    const VoicePreset& hit = *findVoicePreset(15);
    EXPECT_STREQ(hit.description, "Darker noise burst for ambient and industrial transitions");
    EXPECT_STREQ(hit.macros[2].label, "TAIL");
    EXPECT_EQ(hit.macros[2].value, 980);
    EXPECT_EQ(hit.macros[2].parameter, ParamId::Decay);
    EXPECT_EQ(findVoicePreset(0), nullptr);
    EXPECT_EQ(findVoicePreset(16), nullptr);
}

// The pair tables hold one row for each link, so a preset can have several genres and templates,
// and the row order for one preset matters.
TEST(SequencerCatalog, GenreAndTemplatePairsKeepTheirOrder)
{
    std::vector<int> genresOf14;
    std::vector<int> templatesOf2;
    for (const auto& p : presetGenres())
        if (p.voicePreset == 14)
            genresOf14.push_back(p.genre);
    for (const auto& p : presetTemplates())
        if (p.voicePreset == 2)
            templatesOf2.push_back(p.patternTemplate);
    // Neither list is in ascending order, so sorting the tables by genre or template id would
    // break this.
    EXPECT_EQ(genresOf14, (std::vector<int>{4, 8, 1}));
    EXPECT_EQ(templatesOf2, (std::vector<int>{1, 3, 2, 6}));
    for (const auto& p : presetGenres())
        EXPECT_NE(findGenre(p.genre), nullptr);
    for (const auto& p : presetTemplates())
        EXPECT_NE(findPatternTemplate(p.patternTemplate), nullptr);
}

// An engine gives its own names, defaults and labels to voice ids 16 to 19.
TEST(SequencerCatalog, SoundEnginesRenameTheVoiceIds)
{
    const SoundEngine& fm = *findSoundEngine(2);
    EXPECT_STREQ(fm.name, "FM-2OP");
    // The last two slots hold 19 before 18, so a slot index cannot be turned into an id by adding
    // 16. Slot 2, FEED, is id 19.
    const int ids[4] = {16, 17, 19, 18};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fm.parameters[i].id, ids[i]);
        EXPECT_EQ(fm.parameters[i].scope, 1);
    }
    EXPECT_STREQ(fm.parameters[2].name, "FEED");
    // The same id has a different default in each engine: 350 in engine 2 and 90 in engine 3.
    EXPECT_EQ(findSoundEngineParameter(2, 18)->defaultValue, 350);
    EXPECT_EQ(findSoundEngineParameter(3, 18)->defaultValue, 90);
    const SequencerParameter& color = *findSoundEngineParameter(3, 16);
    EXPECT_STREQ(parameterLabel(color, 2), "BROWN");
    // This parameter has labels and is still not a list parameter, so labels alone do not decide
    // that.
    EXPECT_FALSE(isListParameter(color));
    EXPECT_STREQ(findSoundEngineParameter(4, 19)->name, "PITCH");
    // Id 15 belongs to the machine table and engine 5 does not exist. Either mismatch gives null.
    EXPECT_EQ(findSoundEngineParameter(1, 15), nullptr);
    EXPECT_EQ(findSoundEngineParameter(5, 16), nullptr);
}

TEST(SequencerCatalog, GeneratorModesAndLayouts)
{
    const GeneratorMode& euclid = *findGeneratorMode(1);
    EXPECT_EQ(euclid.rowCount, 8);
    EXPECT_EQ(euclid.modeClass, 1);
    // A linked row names the track parameter it stands for. The last row has no link and holds a
    // range of its own, up to 9999.
    EXPECT_TRUE(euclid.rows[3].linked);
    EXPECT_EQ(euclid.rows[3].linkedParameter, ParamId::Accent);
    EXPECT_EQ(euclid.rows[5].linkedParameter, ParamId::Gate);
    EXPECT_FALSE(euclid.rows[7].linked);
    EXPECT_EQ(euclid.rows[7].format, 3);
    EXPECT_EQ(euclid.rows[7].max, 9999);
    const GeneratorMode& turing = *findGeneratorMode(2);
    EXPECT_EQ(turing.modeClass, 3);
    // A row's id is separate from its position: the row at index 2 has id 11.
    EXPECT_EQ(turing.rows[2].id, 11);
    EXPECT_EQ(turing.rows[2].rowClass, 2);
    EXPECT_EQ(turing.rows[3].rowClass, 2);
    EXPECT_EQ(turing.rows[3].format, 2);
    EXPECT_EQ(turing.rows[4].min, -15);
    const GeneratorMode& walk = *findGeneratorMode(3);
    EXPECT_EQ(walk.rows[4].labelCount, 4);
    EXPECT_STREQ(walk.rows[4].labels[2], "PONG");
    EXPECT_EQ(walk.rows[5].defaultValue, 25);
    EXPECT_EQ(findGeneratorMode(0), nullptr);
    EXPECT_EQ(findGeneratorMode(4), nullptr);
    // The seed row sits at the same index in every mode, so code can reach it without knowing the
    // mode.
    for (const auto& m : generatorModes())
        EXPECT_EQ(m.rows[kGeneratorSeedIndex].format, 3);

    EXPECT_STREQ(findGeneratorLayout(2)->name, "TURING");
    EXPECT_STREQ(findGeneratorLayout(2)->slots[1].name, "DENSITY");
    EXPECT_STREQ(findGeneratorLayout(2)->slots[1].shortName, "DENS");
    EXPECT_EQ(findGeneratorLayout(2)->slots[1].format, 1);
    EXPECT_STREQ(findGeneratorLayout(3)->slots[5].name, "RETURN");
    EXPECT_STREQ(findGeneratorLayout(1)->slots[2].shortName, "ROT");
    EXPECT_EQ(findGeneratorLayout(0), nullptr);
}

TEST(SequencerCatalog, VoicePresetListIsGroupedByRole)
{
    std::vector<VoicePresetEntry> list;
    buildVoicePresets(list);
    ASSERT_EQ(list.size(), 15u);
    EXPECT_EQ(list[0].name, "TECHNO KICK");
    EXPECT_STREQ(list[0].roleName, "KICK");
    EXPECT_STREQ(list[0].genreName, "INDUSTRIAL TECHNO");
    // A built-in entry has kind 0 and carries the table's id in presetId, while id stays 0. Before
    // sorting, the list follows the preset table, so index 2 is preset 3.
    EXPECT_EQ(list[2].kind, 0);
    EXPECT_EQ(list[2].presetId, 3);
    EXPECT_EQ(list[2].id, 0);
    sortVoicePresets(list);
    // Roles come in ascending order, but built-in entries of one role are not sorted by name:
    // TECHNO KICK stays ahead of DEEP KICK.
    const std::vector<std::string> expected = {
        "TECHNO KICK", "DEEP KICK",       "FM PERC",     "CLOSED HAT",     "OPEN HAT",
        "NOISE PERC",  "INDUSTRIAL TICK", "TECHNO BASS", "FM BASS",        "DUB CHORD",
        "BELL PLUCK",  "ATMOSPHERE",      "DRONE",       "TEXTURE SAMPLE", "TEXTURE HIT"};
    std::vector<std::string> names;
    for (const auto& e : list)
        names.push_back(e.name);
    EXPECT_EQ(names, expected);
    // Sorting a sorted list must change nothing.
    sortVoicePresets(list);
    names.clear();
    for (const auto& e : list)
        names.push_back(e.name);
    EXPECT_EQ(names, expected);
}

// Entries compare by role first, then kind, then name. Role 0 goes last although it is the
// smallest number, and within a role kind 0 comes before kind 1, so BUILT-IN precedes AB.
TEST(SequencerCatalog, PresetOrderPutsRolelessLastAndUserEntriesByName)
{
    std::vector<VoicePresetEntry> list(4);
    list[0].role = 0;
    list[0].name = "NO ROLE";
    list[1].role = Role::Bass;
    list[1].kind = 1;
    list[1].name = "ZED";
    list[2].role = Role::Bass;
    list[2].kind = 1;
    list[2].name = "AB";
    list[3].role = Role::Bass;
    list[3].kind = 0;
    list[3].name = "BUILT-IN";
    sortVoicePresets(list);
    EXPECT_EQ(list[0].name, "BUILT-IN");
    EXPECT_EQ(list[1].name, "AB");
    EXPECT_EQ(list[2].name, "ZED");
    EXPECT_EQ(list[3].name, "NO ROLE");

    VoicePresetEntry a;
    VoicePresetEntry b;
    a.kind = b.kind = 1;
    a.role = b.role = 1;
    a.name = "AB";
    b.name = "ABC";
    // A name that is the beginning of another comes first. When the names are equal too, sortKey
    // decides, so b with "1" then precedes a with "2".
    EXPECT_TRUE(voicePresetBefore(a, b));
    b.name = "AB";
    a.sortKey = "2";
    b.sortKey = "1";
    EXPECT_TRUE(voicePresetBefore(b, a));
}

} // namespace
} // namespace vesk
