/*
 * Pins down how a set is stored on disk: the exact bytes of project.json, the subfolders beside
 * it, and the treatment of old, newer, damaged or odd input. goldenModel and goldenText describe
 * the same set as a model and as text, and the tests compare them in both directions. Most loading
 * tests pass a text through loadText, which stores it in a temporary folder and reads it with
 * loadSetFolder, while several format tests call setToText and need no disk for writing. A change
 * to key order, number form or error wording has to be repeated in the expected texts here.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/SetFile.h"

#include <cmath>
#include <csignal>
#include <limits>
#include <regex>
#include <set>
#include <stdexcept>

#include <sys/resource.h>

using namespace vesk::core;
using harvo_core_test::readFile;
using harvo_core_test::TempFolder;
using harvo_core_test::writeFile;
using nlohmann::json;
namespace fs = std::filesystem;

namespace
{

// Text of an unedited track, indented as an element of the tracks array. JSON allows no comma
// after the final element, hence the flag. goldenText uses it for the fourteen tracks that
// goldenModel leaves alone: 1, 2 and 4 to 15.
std::string defaultTrackText(int index, bool last)
{
    return "    {\n"
           "      \"fx\": [],\n"
           "      \"index\": " +
           std::to_string(index) +
           ",\n"
           "      \"muted\": false,\n"
           "      \"name\": \"\",\n"
           "      \"selected_page\": 0,\n"
           "      \"selected_slot\": {\n"
           "        \"fx_index\": 0,\n"
           "        \"kind\": \"Voice\"\n"
           "      },\n"
           "      \"soloed\": false,\n"
           "      \"voice\": null\n"
           "    }" +
           (last ? "\n" : ",\n");
}

// The model half of the golden pair. A change here needs the matching change in goldenText,
// because the saved bytes are compared.
SetModel goldenModel()
{
    SetModel set;
    set.name = "Night Set";
    set.projectId = "3f2b8c1e-9a4d-4c2b-8e7f-1a2b3c4d5e6f";
    set.rack.setSelectedTrack(2);

    auto& t0 = set.rack.track(0);
    // Two UTF-8 bytes for one letter outside ASCII. The golden text holds the same bytes, so the
    // writer must not turn them into a numeric escape.
    t0.name = "B\xc3\xa4ss";
    Slot voice;
    voice.name = "Synth";
    voice.targetType = TargetType::VstInstrument;
    // Keys are ordered as text, so p10 stands before p2 in the file.
    voice.parameters = {{"p0", 0.1f}, {"p1", 0.0f}, {"p10", 1.0f}, {"p2", 0.5f}};
    voice.identityFormat = "vst3";
    voice.identityPath = "/plugins/Synth.vst3";
    voice.stateRef = "voice-0123456789abcdef0123456789abcdef.vststate";
    voice.presetName = "Warm Pad";
    t0.voice = voice;
    Slot delay;
    delay.kind = SlotKind::Fx;
    delay.name = "Delay";
    delay.targetType = TargetType::VstFx;
    delay.parameters = {{"p0", 0.25f}};
    delay.identityFormat = "vst3"; // a format without a path is no identity
    delay.bypassed = true;
    delay.templateRef = "tmpl/delay.json";
    t0.fx.push_back(delay);
    t0.selectedSlot = {SlotKind::Fx, 0};
    t0.selectedPage = 1;
    t0.muted = true;

    auto& t3 = set.rack.track(3);
    Slot mic;
    mic.name = "Mic";
    mic.targetType = TargetType::AudioInput;
    mic.inputDevice = "USB Audio";
    mic.inputChannelBase = 2;
    t3.voice = mic;
    t3.soloed = true;

    set.snapshots.hasA = true;
    // The fields are track, slot kind, effect index, parameter id, value and the discrete flag.
    // The file lists them alphabetically instead.
    set.snapshots.a = {{0, SlotKind::Voice, 0, "p0", 0.1f, false}, {0, SlotKind::Fx, 0, "p0", 0.25f, true}};
    set.extras["notes"] = json{{"text", "encore"}, {"list", json::array({1, 2.5, nullptr})}};
    return set;
}

// The file half of the golden pair. Keys stand in alphabetical order on each level, so the extra
// member notes comes between name and origin and not at the end. Floats are widened to double
// before printing, which is why 0.1f appears as 0.10000000149011612. Empty optional strings, such
// as the paired project id, appear as null.
std::string goldenText()
{
    // The raw literal is interrupted inside the first track's name, because escapes such as \xc3
    // are not processed within one. Adjacent literals are joined into a single string.
    std::string text = R"({
  "name": "Night Set",
  "notes": {
    "list": [
      1,
      2.5,
      null
    ],
    "text": "encore"
  },
  "origin": "vesk-rack",
  "paired_vesk_project_id": null,
  "plock_lanes": [],
  "project_id": "3f2b8c1e-9a4d-4c2b-8e7f-1a2b3c4d5e6f",
  "scenes": [],
  "schema_version": 1,
  "selected_track": 2,
  "snapshots": {
    "a": {
      "params": [
        {
          "discrete": false,
          "fx_index": 0,
          "id": "p0",
          "slot": "voice",
          "track": 0,
          "value": 0.10000000149011612
        },
        {
          "discrete": true,
          "fx_index": 0,
          "id": "p0",
          "slot": "fx",
          "track": 0,
          "value": 0.25
        }
      ]
    },
    "b": null,
    "morph": 0.0
  },
  "tracks": [
    {
      "fx": [
        {
          "bypassed": true,
          "identity": null,
          "input_channel_base": -1,
          "input_device": null,
          "kind": "Fx",
          "name": "Delay",
          "parameters": {
            "p0": 0.25
          },
          "preset_name": null,
          "state_ref": null,
          "target_type": "VstFx",
          "template_ref": "tmpl/delay.json"
        }
      ],
      "index": 0,
      "muted": true,
      "name": "B)"
                       "\xc3\xa4"
                       R"(ss",
      "selected_page": 1,
      "selected_slot": {
        "fx_index": 0,
        "kind": "Fx"
      },
      "soloed": false,
      "voice": {
        "bypassed": false,
        "identity": {
          "format": "vst3",
          "path": "/plugins/Synth.vst3"
        },
        "input_channel_base": -1,
        "input_device": null,
        "kind": "Voice",
        "name": "Synth",
        "parameters": {
          "p0": 0.10000000149011612,
          "p1": 0.0,
          "p10": 1.0,
          "p2": 0.5
        },
        "preset_name": "Warm Pad",
        "state_ref": "voice-0123456789abcdef0123456789abcdef.vststate",
        "target_type": "VstInstrument",
        "template_ref": null
      }
    },
)";
    text += defaultTrackText(1, false);
    text += defaultTrackText(2, false);
    text += R"(    {
      "fx": [],
      "index": 3,
      "muted": false,
      "name": "",
      "selected_page": 0,
      "selected_slot": {
        "fx_index": 0,
        "kind": "Voice"
      },
      "soloed": true,
      "voice": {
        "bypassed": false,
        "identity": null,
        "input_channel_base": 2,
        "input_device": "USB Audio",
        "kind": "Voice",
        "name": "Mic",
        "parameters": {},
        "preset_name": null,
        "state_ref": null,
        "target_type": "AudioInput",
        "template_ref": null
      }
    },
)";
    for (int i = 4; i < 16; ++i)
        text += defaultTrackText(i, i == 15);
    text += "  ]\n}\n";
    return text;
}

// Loads a project.json text from a folder of its own.
SetModel loadText(const std::string& text)
{
    // loadSetFolder takes the folder and not the file, so the text must be stored under exactly
    // this name.
    TempFolder folder;
    writeFile(folder.path() / "project.json", text);
    return loadSetFolder(folder.path());
}

// Returns the text of the expected exception. A wrong exception type or a missing throw is
// reported through the returned string as well, so a failed comparison shows the reason. The
// handler for Exception has to stand first, since the one for std::exception would otherwise take
// the derived types too.
template <typename Exception, typename F>
std::string messageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const Exception& e)
    {
        return e.what();
    }
    catch (const std::exception& e)
    {
        return std::string("wrong exception: ") + e.what();
    }
    return "no exception";
}

// Wraps members in an object with the current schema version, so that no migration changes them,
// and with a fixed project id, so that none is generated. The body "x": 1 becomes
// {"schema_version": 1, "project_id": "id", "x": 1}, and an empty body adds no comma.
std::string withHeader(const std::string& body)
{
    return R"({"schema_version": 1, "project_id": "id")" + (body.empty() ? "" : ", " + body) + "}";
}

} // namespace

TEST(SetFile, SavedProjectMatchesGoldenBytes)
{
    TempFolder folder;
    const auto setFolder = folder.path() / "Night Set.veskrack";
    // The target does not exist yet, so the save has to create it together with its subfolders.
    goldenModel().saveSetFolder(setFolder);
    EXPECT_EQ(readFile(setFolder / "project.json"), goldenText());
    for (const char* sub : {"plugin-states", "thumbnails", "templates"})
    {
        EXPECT_TRUE(fs::is_directory(setFolder / sub)) << sub;
        EXPECT_TRUE(fs::is_empty(setFolder / sub)) << sub;
    }
    // project.json and the three subfolders make four entries, so a temporary file left behind
    // would be noticed.
    EXPECT_EQ(std::distance(fs::directory_iterator(setFolder), fs::directory_iterator()), 4);
}

TEST(SetFile, LoadOfGoldenFileRebuildsTheModelAndSavesTheSameBytes)
{
    TempFolder folder;
    writeFile(folder.path() / "in" / "project.json", goldenText());
    // The input folder holds nothing but project.json, so loading must not depend on the
    // subfolders that a save creates.
    const auto set = loadSetFolder(folder.path() / "in");

    EXPECT_EQ(set.name, "Night Set");
    EXPECT_EQ(set.projectId, "3f2b8c1e-9a4d-4c2b-8e7f-1a2b3c4d5e6f");
    EXPECT_EQ(set.rack.selectedTrack, 2);
    const auto& t0 = set.rack.track(0);
    ASSERT_TRUE(t0.voice.has_value());
    EXPECT_EQ(t0.voice->parameters.at("p0"), 0.1f);
    EXPECT_EQ(t0.voice->identityPath, "/plugins/Synth.vst3");
    EXPECT_EQ(t0.voice->templateRef, "");
    ASSERT_EQ(t0.fx.size(), 1u);
    EXPECT_EQ(t0.fx[0].kind, SlotKind::Fx);
    EXPECT_EQ(t0.fx[0].identityFormat, ""); // the format without a path was not kept
    EXPECT_TRUE(t0.fx[0].bypassed);
    EXPECT_EQ(t0.selectedSlot, (SlotRef{SlotKind::Fx, 0}));
    EXPECT_EQ(t0.selectedPage, 1);
    EXPECT_EQ(set.rack.track(3).voice->inputChannelBase, 2);
    EXPECT_TRUE(set.snapshots.hasA);
    EXPECT_FALSE(set.snapshots.hasB);
    ASSERT_EQ(set.snapshots.a.size(), 2u);
    EXPECT_TRUE(set.snapshots.a[1].discrete);
    EXPECT_EQ(set.snapshots.a[1].slot, SlotKind::Fx);
    ASSERT_EQ(set.extras.size(), 1u);
    EXPECT_EQ(set.extras.at("notes").at("text"), "encore");

    // Goes to a second folder, so that the comparison cannot be met by the file that was just
    // read.
    set.saveSetFolder(folder.path() / "out");
    EXPECT_EQ(readFile(folder.path() / "out" / "project.json"), goldenText());
}

TEST(SetFile, UnknownTopLevelKeysSurviveButNestedOnesDoNot)
{
    // Only top-level keys unknown to the format are kept as extras, here notes and zzz. The keys
    // scenes and plock_lanes are known, so their content is dropped and both are written as empty
    // arrays. Unknown members inside a track or a voice are gone after the next save.
    const auto set = loadText(withHeader(R"(
        "notes": {"z": [1, {"deep": true}], "a": "text"},
        "zzz": null,
        "scenes": [{"lost": 1}],
        "plock_lanes": [1, 2],
        "tracks": [{"index": 0, "colour": "red", "voice": {"name": "V", "extra": 3}}])"));
    ASSERT_EQ(set.extras.size(), 2u);
    EXPECT_TRUE(set.extras.at("zzz").is_null());

    TempFolder folder;
    set.saveSetFolder(folder.path());
    const auto saved = json::parse(readFile(folder.path() / "project.json"));
    EXPECT_EQ(saved.at("notes"), json::parse(R"({"z": [1, {"deep": true}], "a": "text"})"));
    EXPECT_TRUE(saved.contains("zzz") && saved.at("zzz").is_null());
    EXPECT_EQ(saved.at("scenes"), json::array());
    EXPECT_EQ(saved.at("plock_lanes"), json::array());
    EXPECT_FALSE(saved.at("tracks").at(0).contains("colour"));
    EXPECT_FALSE(saved.at("tracks").at(0).at("voice").contains("extra"));
}

TEST(SetFile, MigrationFromVersionZero)
{
    // A project without schema_version counts as version 0. The upgrade adds only what is absent:
    // scenes keeps its 7, plock_lanes is added empty, and selected_page becomes 0 except where
    // track 2 already has 4. A null track turns into an object to hold that member.
    json project =
        json::parse(R"({"tracks": [null, {"index": 1}, {"index": 2, "selected_page": 4}], "scenes": [7]})");
    migrateProjectJson(project);
    EXPECT_EQ(project.at("schema_version"), 1);
    EXPECT_TRUE(project.at("schema_version").is_number_integer());
    EXPECT_EQ(project.at("scenes"), json::array({7}));
    EXPECT_EQ(project.at("plock_lanes"), json::array());
    EXPECT_EQ(project.at("tracks").at(0), json::parse(R"({"selected_page": 0})"));
    EXPECT_EQ(project.at("tracks").at(1), json::parse(R"({"index": 1, "selected_page": 0})"));
    EXPECT_EQ(project.at("tracks").at(2).at("selected_page"), 4);

    json current = json::parse(R"({"schema_version": 1, "tracks": [null]})");
    migrateProjectJson(current);
    EXPECT_TRUE(current.at("tracks").at(0).is_null()); // version 1 is not upgraded
    EXPECT_FALSE(current.contains("scenes"));

    // Unlike null, a number cannot become an object that takes the new member, so the library's
    // type_error reaches the caller.
    json badElement = json::parse(R"({"tracks": [5]})");
    EXPECT_THROW(migrateProjectJson(badElement), json::type_error);

    // The null element still has no index after the upgrade and fills no track. A file without a
    // name gives "Untitled", while a model built in memory starts as "Untitled set".
    const auto set = loadText(R"({"tracks": [null, {"index": 5, "name": "Old", "muted": true}]})");
    EXPECT_EQ(set.rack.track(5).name, "Old");
    EXPECT_TRUE(set.rack.track(5).muted);
    EXPECT_EQ(set.name, "Untitled");
}

TEST(SetFile, NewerSchemaIsRefused)
{
    EXPECT_EQ(messageOf<NewerSetFileError>([] { loadText(R"({"schema_version": 2})"); }),
              "project schema_version 2 is newer than supported (1)");
    // The version is judged first: the odd tracks value does not change the message.
    EXPECT_EQ(messageOf<NewerSetFileError>([] { loadText(R"({"schema_version": 17, "tracks": 3})"); }),
              "project schema_version 17 is newer than supported (1)");
}

TEST(SetFile, LoadErrors)
{
    TempFolder folder;
    EXPECT_EQ(messageOf<NoSetFileError>([&] { loadSetFolder(folder.path() / "missing.veskrack"); }),
              "no project.json in " + (folder.path() / "missing.veskrack").string());
    // A folder where the file belongs, or a file chosen in place of the set folder, is no set either.
    const auto asFolder = folder.path() / "folder.veskrack";
    std::filesystem::create_directories(asFolder / "project.json");
    const auto asFile = folder.path() / "file.veskrack";
    // The unnamed stream is closed at the end of this statement, so the file is complete before it
    // is loaded.
    std::ofstream(asFile) << "{}";
    for (const auto& path : {asFolder, asFile})
        EXPECT_EQ(messageOf<NoSetFileError>([&] { loadSetFolder(path); }),
                  "no project.json in " + path.string());

    // Nothing at all, content after the object, a comment and a cut-off object must each fail in
    // the parser, before any member is read.
    for (const char* text : {"", "{} x", "{\"a\": 1 // note\n}", "{\"a\":"})
        EXPECT_THROW(loadText(text), json::parse_error) << text;

    // For these members a wrong type stops the load and is not replaced by a default. Booleans are
    // strict as well: muted given as 1 is refused. The texts are only searched for within the
    // message, because the library puts its own error id in front.
    const std::pair<const char*, const char*> typeErrors[] = {
        {"[1, 2]", "cannot use value() with array"},
        {"null", "cannot use value() with null"},
        {"\"text\"", "cannot use value() with string"},
        {R"({"schema_version": 1, "name": 5})", "type must be string, but is number"},
        {R"({"schema_version": 1, "paired_vesk_project_id": 3})", "type must be string, but is number"},
        {R"({"schema_version": "1"})", "type must be number, but is string"},
        {R"({"schema_version": 1, "tracks": [{"index": 0, "muted": 1}]})",
         "type must be boolean, but is number"},
        {R"({"schema_version": 1, "tracks": [{"index": 0, "voice": {"parameters": {"p0": "x"}}}]})",
         "type must be number, but is string"},
        {R"({"schema_version": 1, "tracks": [{"index": 0, "selected_slot": 3}]})",
         "cannot use value() with number"},
        {R"({"schema_version": 1, "snapshots": {"a": {"params": [3]}}})", "cannot use value() with number"},
    };
    for (const auto& [text, message] : typeErrors)
    {
        const auto what = messageOf<json::type_error>([&] { loadText(text); });
        EXPECT_NE(what.find(message), std::string::npos) << text << " -> " << what;
    }
}

TEST(SetFile, NestingDeeperThanAnyFileMayHoldIsRefusedAndNothingIsWritten)
{
    // An unknown member nested `levels` deep below the top-level object.
    const auto nested = [](int levels)
    { return withHeader("\"x\": " + std::string(levels, '[') + std::string(levels, ']')); };

    // The top-level object counts as a level. With 511 arrays inside it the depth is exactly 512
    // and the file loads, while 512 arrays make 513 and are refused. The large counts make sure
    // that extreme depth also ends in an exception and does not exhaust the stack.
    const struct
    {
        int levels;
        bool loads;
    } cases[] = {{511, true}, {512, false}, {2000, false}, {100000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.levels);
        TempFolder folder;
        writeFile(folder.path() / "project.json", nested(c.levels));
        if (!c.loads)
        {
            EXPECT_NE(messageOf<json::parse_error>([&] { loadSetFolder(folder.path()); })
                          .find("nesting deeper than 512"),
                      std::string::npos);
            // The input file is still alone in its folder, so a refused load creates no subfolders
            // either.
            EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
            continue;
        }
        // The deepest file that loads saves back at a size that stays in proportion.
        const auto set = loadSetFolder(folder.path());
        set.saveSetFolder(folder.path() / "out");
        // Each level is indented by two more spaces, so the size grows with the square of the
        // depth. The opening lines take 2 * (1 + ... + 511) = 261632 bytes of indentation and the
        // closing lines about as much, a little over half of this limit.
        EXPECT_LT(fs::file_size(folder.path() / "out" / "project.json"), 1'000'000u);
        EXPECT_EQ(loadSetFolder(folder.path() / "out").extras, set.extras);
    }
}

// These follow the JSON grammar, but a double cannot hold them. The library reports such an
// overflow as out_of_range by default, so the loader has to present it as parse_error. A caller
// that catches parse_error for damaged files then covers this case too.
TEST(SetFile, NumbersBeyondTheRangeOfADoubleAreParseErrors)
{
    for (const char* number : {"1e400", "-1e400", "1e1234567890"})
    {
        SCOPED_TRACE(number);
        EXPECT_THROW(loadText(withHeader(std::string("\"selected_track\": ") + number)), json::parse_error);
    }
}

TEST(SetFile, IdentityDefaults)
{
    // An empty id and a missing one are treated alike: both get a new identifier, and the two must
    // differ.
    const auto fresh = loadText(R"({"schema_version": 1, "project_id": ""})");
    const auto missing = loadText(R"({"schema_version": 1})");
    for (const auto* set : {&fresh, &missing})
    {
        EXPECT_EQ(set->projectId.size(), 36u);
        EXPECT_EQ(set->name, "Untitled");
        EXPECT_EQ(set->origin, "vesk-rack");
        EXPECT_EQ(set->pairedProjectId, "");
        EXPECT_EQ(set->rack.selectedTrack, 0);
        EXPECT_FALSE(set->snapshots.hasA || set->snapshots.hasB);
        EXPECT_TRUE(set->extras.empty());
    }
    EXPECT_NE(fresh.projectId, missing.projectId);

    const auto paired = loadText(withHeader(R"("paired_vesk_project_id": "other", "origin": "studio")"));
    EXPECT_EQ(paired.pairedProjectId, "other");
    EXPECT_EQ(paired.origin, "studio");
    EXPECT_EQ(paired.projectId, "id");

    const auto nulled = loadText(withHeader(R"("paired_vesk_project_id": null)"));
    EXPECT_EQ(nulled.pairedProjectId, "");
    // No pairing is stored as null and not as an empty string, so loading and saving keeps the
    // form that was read.
    EXPECT_TRUE(json::parse(setToText(nulled)).at("paired_vesk_project_id").is_null());
}

TEST(SetFile, TrackElementsAndSelection)
{
    // Elements are applied in file order, and an index has to lie within 0 to 15 before it is
    // narrowed to an int. 4294967296 is 2^32 and would narrow to 0, and -4294967295 would narrow
    // to 1, so a check made afterwards would let them overwrite real tracks. Fractions are cut
    // off, 1.9 giving 1, and true counts as 1.
    const auto set = loadText(withHeader(R"(
        "selected_track": 16,
        "tracks": [
            {"index": 16, "name": "too high"},
            {"index": -1, "name": "negative"},
            {"name": "no index"},
            {"index": 4294967296, "name": "wraps to zero"},
            {"index": 1.9, "name": "one"},
            {"index": true, "name": "also one", "muted": true},
            {"index": 2, "name": "first", "voice": {"name": "A"}, "fx": [{"name": "x"}]},
            {"index": 2, "name": "second", "voice": {"name": "B"}, "fx": [{"name": "y", "kind": "Voice"}],
             "selected_slot": {"kind": "Fx", "fx_index": 1}, "selected_page": 3},
            {"index": 3, "fx": [{}, {}], "selected_slot": {"kind": "Fx", "fx_index": 5}},
            {"index": 4, "fx": [{}], "selected_slot": {"kind": "fx", "fx_index": 0}},
            {"index": 5, "fx": [{}, {}], "selected_slot": {"kind": "Fx", "fx_index": 1}},
            {"index": 6, "voice": {"kind": "Fx", "name": "still voice"}, "fx": {"not": "an array"}},
            {"index": -4294967296, "name": "negative, wraps to zero"},
            {"index": -4294967295, "name": "negative, wraps to one"},
            {"index": 4294967297.0, "name": "fraction form, wraps to one"},
            {"index": -1e300, "name": "far below"},
            {"index": 1e300, "name": "far above"}
        ])"));
    // 16 is one past the last track. A selection out of range falls back to 0 and is not clamped
    // to 15.
    EXPECT_EQ(set.rack.selectedTrack, 0);
    EXPECT_EQ(set.rack.track(0).name, "");
    EXPECT_EQ(set.rack.track(15).name, "");
    // Both 1.9 and true lead to track 1, and the later element sets the name. None of the values
    // that would wrap to 1 replaced it afterwards.
    EXPECT_EQ(set.rack.track(1).name, "also one");
    EXPECT_TRUE(set.rack.track(1).muted);

    // Two elements share index 2. The later one replaces name and voice, but its effects are
    // appended, giving x at 0 and y at 1. Its selection of effect 1 is therefore valid only if the
    // effects are read before the selection is checked.
    const auto& t2 = set.rack.track(2);
    EXPECT_EQ(t2.index, 2);
    EXPECT_EQ(t2.name, "second");
    EXPECT_EQ(t2.voice->name, "B");
    ASSERT_EQ(t2.fx.size(), 2u); // concatenated
    EXPECT_EQ(t2.fx[1].name, "y");
    // The place in the file decides the kind, not the stored member: y claims to be a Voice and
    // becomes an Fx, and the voice of track 6 claims Fx and stays a Voice.
    EXPECT_EQ(t2.fx[1].kind, SlotKind::Fx);
    EXPECT_EQ(t2.selectedSlot, (SlotRef{SlotKind::Fx, 1}));
    EXPECT_EQ(t2.selectedPage, 3); // the page key wins over the selection's reset

    // Two different reasons lead to the same fallback. Track 3 selects effect 5 of two, and track
    // 4 writes the kind as "fx", which parseSlotKind reads as Voice.
    EXPECT_EQ(set.rack.track(3).selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(set.rack.track(4).selectedSlot, (SlotRef{SlotKind::Voice, 0}));
    EXPECT_EQ(set.rack.track(5).selectedSlot, (SlotRef{SlotKind::Fx, 1}));
    EXPECT_EQ(set.rack.track(6).voice->kind, SlotKind::Voice);
    EXPECT_TRUE(set.rack.track(6).fx.empty());

    for (const char* selected : {R"("selected_track": -1)", R"("selected_track": 99)"})
        EXPECT_EQ(loadText(withHeader(selected)).rack.selectedTrack, 0);
    EXPECT_EQ(loadText(withHeader(R"("selected_track": 15)")).rack.selectedTrack, 15);
    EXPECT_EQ(loadText(withHeader(R"("tracks": {"index": 0, "name": "x"})")).rack.track(0).name, "");
}

TEST(SetFile, SlotFields)
{
    // Loads a set whose first track has a voice with just the given members. The lambda returns
    // the voice by value, so it outlives the temporary set it was taken from.
    const auto voiceWith = [](const std::string& fields)
    {
        return loadText(withHeader(R"("tracks": [{"index": 0, "voice": {)" + fields + "}}]"))
            .rack.track(0)
            .voice;
    };

    // 3 is read as -1, the value of a fresh slot, while 4.7 is cut to 4 and kept, so 3 is not
    // refused for being too large.
    const std::pair<const char*, int> channelBases[] = {
        {"3", -1}, {"2", 2}, {"-5", -5}, {"0", 0}, {"4.7", 4}};
    for (const auto& [text, expected] : channelBases)
        EXPECT_EQ(voiceWith(std::string("\"input_channel_base\": ") + text)->inputChannelBase, expected)
            << text;

    // Target names must match in case. An unknown one gives Empty and does not stop the load.
    EXPECT_EQ(voiceWith(R"("target_type": "vstfx")")->targetType, TargetType::Empty);
    EXPECT_EQ(voiceWith(R"("target_type": "SceneLane")")->targetType, TargetType::SceneLane);
    // Null in the optional strings reads as empty. An identity that is no object and parameters
    // that are no object are passed over without an exception, unlike a name of the wrong type.
    const auto nulls = voiceWith(R"("preset_name": null, "state_ref": null, "template_ref": null,
        "input_device": null, "identity": "odd", "parameters": [1])");
    EXPECT_TRUE(nulls->presetName.empty() && nulls->stateRef.empty() && nulls->templateRef.empty());
    EXPECT_TRUE(nulls->inputDevice.empty() && nulls->identityPath.empty() && nulls->parameters.empty());
    // Booleans are accepted as numbers here, true giving 1.0, whereas a string as a parameter
    // value throws.
    const auto params = voiceWith(R"("parameters": {"p1": true, "p0": 2, "p2": -0.5})");
    EXPECT_EQ(params->parameters, (std::map<std::string, float>{{"p0", 2.0f}, {"p1", 1.0f}, {"p2", -0.5f}}));

    // Empty strings are written as null and read back empty.
    SetModel set;
    set.rack.track(0).fx.emplace_back();
    set.rack.track(0).fx[0].kind = SlotKind::Fx;
    set.rack.track(0).fx[0].identityFormat = "vst3";
    const auto text = setToText(set);
    const auto j = json::parse(text).at("tracks").at(0).at("fx").at(0);
    for (const char* key : {"preset_name", "state_ref", "template_ref", "input_device", "identity"})
        EXPECT_TRUE(j.at(key).is_null()) << key;
    // The loaded set needs a name of its own, because back refers to a slot inside it.
    const auto loaded = loadText(text);
    const auto& back = loaded.rack.track(0).fx.at(0);
    EXPECT_EQ(back.kind, SlotKind::Fx);
    EXPECT_EQ(back.identityFormat, "");
}

TEST(SetFile, SnapshotsReading)
{
    const auto snapshotsOf = [](const std::string& value)
    { return loadText(withHeader(R"("snapshots": )" + value)).snapshots; };

    // A snapshot counts as present once it has a params array, even an empty one. This keeps a
    // stored but empty snapshot apart from none.
    auto s = snapshotsOf(R"({"a": null, "b": {"params": []}, "morph": 3.5})");
    EXPECT_FALSE(s.hasA);
    EXPECT_TRUE(s.hasB);
    EXPECT_TRUE(s.b.empty());
    EXPECT_EQ(s.morph, 3.5f); // not clamped here

    // Entries with an empty or missing id and those with a track outside 0 to 15 are skipped,
    // leaving two of six. Snapshots spell the slot in lower case, unlike tracks, so "FX" is read
    // as voice. A missing track means 0, and b has no params and so counts as absent.
    s = snapshotsOf(R"({"a": {"params": [
            {"id": "p0", "slot": "FX", "fx_index": 2, "value": 0.5},
            {"id": "", "value": 1},
            {"value": 1},
            {"id": "far", "track": 16},
            {"id": "negative", "track": -1},
            {"id": "p1", "slot": "fx", "fx_index": 1, "track": 15, "discrete": true, "value": true}
        ]}, "b": {"entries": []}})");
    EXPECT_TRUE(s.hasA);
    EXPECT_FALSE(s.hasB);
    ASSERT_EQ(s.a.size(), 2u);
    EXPECT_EQ(s.a[0].slot, SlotKind::Voice);
    // The index is kept as read, even for a voice entry. It is set to 0 only when the entry is
    // written.
    EXPECT_EQ(s.a[0].fxIndex, 2);
    EXPECT_EQ(s.a[0].track, 0);
    EXPECT_EQ(s.a[1].slot, SlotKind::Fx);
    EXPECT_EQ(s.a[1].track, 15);
    EXPECT_TRUE(s.a[1].discrete);
    EXPECT_EQ(s.a[1].value, 1.0f);

    for (const char* odd : {"[]", "null", "5"})
    {
        s = snapshotsOf(odd);
        EXPECT_FALSE(s.hasA || s.hasB);
        EXPECT_EQ(s.morph, 0.0f);
    }
    // An array in place of the snapshot, or an object in place of its params, also means that
    // there is no snapshot.
    s = snapshotsOf(R"({"a": [], "b": {"params": {}}})");
    EXPECT_FALSE(s.hasA || s.hasB);

    // Entries are written with the effect index only for effect entries.
    SetModel set;
    set.snapshots.hasA = true;
    set.snapshots.a = {{1, SlotKind::Voice, 4, "p0", 0.5f, false}};
    const auto written = json::parse(setToText(set)).at("snapshots").at("a");
    EXPECT_EQ(written.at("params").at(0).at("fx_index"), 0);
    EXPECT_EQ(written.at("params").at(0).at("slot"), "voice");
}

// JSON has no form for NaN or infinity, and the library would print them as null. The save
// therefore leaves out such parameters and snapshot entries, and the finite values beside them
// stay.
TEST(SetFile, NonFiniteValuesNeverReachTheFile)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SetModel set;
    set.projectId = "id";
    set.rack.track(0).voice = Slot{};
    set.rack.track(0).voice->parameters = {{"p0", nan}, {"p1", inf}, {"p2", -inf}, {"p3", 0.5f}};
    set.snapshots.hasA = true;
    set.snapshots.hasB = true;
    set.snapshots.a = {{0, SlotKind::Voice, 0, "p0", nan, false}, {0, SlotKind::Voice, 0, "p3", 0.5f, false}};
    // The only entry of b will be dropped, yet b must be written with an empty params array, so
    // that it is still present after loading.
    set.snapshots.b = {{0, SlotKind::Voice, 0, "p0", inf, false}};
    set.snapshots.morph = nan;

    TempFolder folder;
    set.saveSetFolder(folder.path());
    const auto text = readFile(folder.path() / "project.json");
    const auto saved = json::parse(text);
    EXPECT_EQ(saved.at("tracks").at(0).at("voice").at("parameters"), json::parse(R"({"p3": 0.5})"));
    EXPECT_EQ(saved.at("snapshots").at("a").at("params").size(), 1u);
    EXPECT_EQ(saved.at("snapshots").at("b").at("params"), json::array());
    // The morph value is replaced and not left out: NaN is stored as 0.0.
    EXPECT_TRUE(saved.at("snapshots").at("morph").is_number_float());
    const auto back = loadSetFolder(folder.path());
    EXPECT_EQ(back.rack.track(0).voice->parameters, (std::map<std::string, float>{{"p3", 0.5f}}));
    ASSERT_EQ(back.snapshots.a.size(), 1u);
    EXPECT_EQ(back.snapshots.a[0].id, "p3");
    EXPECT_TRUE(back.snapshots.hasB);
    EXPECT_TRUE(back.snapshots.b.empty());
    EXPECT_EQ(back.snapshots.morph, 0.0f);
}

TEST(SetFile, NumbersBeyondTheFloatRangeAreNotKept)
{
    // A float ends near 3.4e38. 1e300 and -1e39 lie beyond that and are dropped, 3e38 still fits,
    // and 1e-50 is too small for a float and is kept as 0. A morph out of range becomes 0.
    const auto set = loadText(withHeader(R"(
        "tracks": [{"index": 0, "voice": {"parameters": {"p0": 1e300, "p1": -1e39, "p2": 3e38, "p3": 1e-50}}}],
        "snapshots": {"a": {"params": [{"id": "p0", "value": 1e300}, {"id": "p1", "value": 0.5}]}, "morph": 1e300})"));
    EXPECT_EQ(set.rack.track(0).voice->parameters,
              (std::map<std::string, float>{{"p2", 3e38f}, {"p3", 0.0f}}));
    ASSERT_EQ(set.snapshots.a.size(), 1u);
    EXPECT_EQ(set.snapshots.a[0].id, "p1");
    EXPECT_EQ(set.snapshots.morph, 0.0f);
}

TEST(SetFile, SaveKeepsOtherFilesAndRefusesFileAsFolder)
{
    TempFolder folder;
    writeFile(folder.path() / "set" / "plugin-states" / "voice-1.vststate", "state");
    writeFile(folder.path() / "set" / "readme.txt", "mine");
    SetModel set;
    set.saveSetFolder(folder.path() / "set");
    // The second save meets its own folders and file, which must be no error.
    set.saveSetFolder(folder.path() / "set");
    EXPECT_EQ(readFile(folder.path() / "set" / "plugin-states" / "voice-1.vststate"), "state");
    EXPECT_EQ(readFile(folder.path() / "set" / "readme.txt"), "mine");
    // No temporary files are left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "set"), fs::directory_iterator()), 5);

    writeFile(folder.path() / "plain-file", "x");
    try
    {
        set.saveSetFolder(folder.path() / "plain-file");
        FAIL() << "expected a file-system error";
    }
    catch (const fs::filesystem_error& e)
    {
        // The error has to name the path that is in the way, so that a caller can show it.
        EXPECT_EQ(e.path1(), folder.path() / "plain-file");
    }
}

TEST(SetFile, FailedSerialisationLeavesTheOldFile)
{
    TempFolder folder;
    SetModel set;
    set.saveSetFolder(folder.path());
    const auto before = readFile(folder.path() / "project.json");
    // The byte 0xff does not occur in valid UTF-8, so the library throws while it builds the text.
    // The old project.json survives only if the text is complete before the file is touched.
    set.name = "bad \xff utf-8";
    EXPECT_THROW(set.saveSetFolder(folder.path()), json::type_error);
    EXPECT_EQ(readFile(folder.path() / "project.json"), before);
}

TEST(SetFile, FailedWriteLeavesTheOldFileAndSaysWhere)
{
    TempFolder folder;
    SetModel small;
    small.projectId = "id";
    small.saveSetFolder(folder.path());
    const auto before = readFile(folder.path() / "project.json");

    // The 2000 parameters make the new text far longer than the old file plus the 100 bytes
    // allowed below, so the write is certain to hit the limit.
    SetModel large = small;
    large.rack.track(0).voice = Slot{};
    for (int i = 0; i < 2000; ++i)
        large.rack.track(0).voice->parameters["p" + std::to_string(i)] = 0.5f;

    // A file-size limit makes the write fail half-way, as a full disk would (also for root).
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so that a process without
    // special rights can raise the soft one again.
    limited.rlim_cur = before.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // messageOf catches the exception, so the two calls that restore the limit and the handler are
    // still reached. Both settings apply to the whole process and would disturb later tests.
    const auto message = messageOf<std::runtime_error>([&] { large.saveSetFolder(folder.path()); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, "cannot write project.json in " + folder.path().string());
    EXPECT_EQ(readFile(folder.path() / "project.json"), before);
    // The file and the three subfolders are all that remains; nothing half-written is left beside
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 4);
}

TEST(SetFile, CrLfFilesAreRead)
{
    std::string text = goldenText();
    std::string crlf;
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    // Carriage returns between the tokens are plain whitespace in JSON. Saving does not bring them
    // back, so the text equals the golden one with its bare newlines.
    const auto set = loadText(crlf);
    EXPECT_EQ(setToText(set), goldenText());
}

TEST(SetFile, NumberForms)
{
    SetModel set;
    set.rack.track(0).voice = Slot{};
    set.rack.track(0).voice->parameters = {{"a", 0.1f}, {"b", 0.0f}, {"c", 1.0f}, {"d", 0.5f}, {"e", 0.7f}};
    set.snapshots.morph = 0.0f;
    const auto text = setToText(set);
    // The character after each number belongs to the pattern, so a value with further digits would
    // not match. The last member has a newline there in place of a comma. Whole floats keep their
    // ".0", which sets them apart from integers such as input_channel_base.
    for (const char* form : {"\"a\": 0.10000000149011612,", "\"b\": 0.0,", "\"c\": 1.0,", "\"d\": 0.5,",
                             "\"e\": 0.699999988079071\n", "\"morph\": 0.0\n", "\"input_channel_base\": -1,"})
        EXPECT_NE(text.find(form), std::string::npos) << form;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(SetFile, Names)
{
    EXPECT_EQ(slotKindName(SlotKind::Voice), "Voice");
    EXPECT_EQ(slotKindName(SlotKind::Fx), "Fx");
    // Values other than Voice are named Fx, in line with the slot lookup, which sends them to the
    // effect chain.
    EXPECT_EQ(slotKindName(static_cast<SlotKind>(7)), "Fx");
    EXPECT_EQ(parseSlotKind("Fx"), SlotKind::Fx);
    EXPECT_EQ(parseSlotKind("fx"), SlotKind::Voice);
    EXPECT_EQ(parseSlotKind("FX"), SlotKind::Voice);
    // The table follows the numeric order of the enum from 0 to 9, because the loop casts its
    // index to the type. A new target type has to be added at the matching place.
    const char* names[] = {"Empty", "Dummy",        "VstInstrument", "AuInstrument",   "VstFx",
                           "AuFx",  "ExternalMidi", "AudioInput",    "InternalMirror", "SceneLane"};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_STREQ(targetTypeName(static_cast<TargetType>(i)), names[i]);
        EXPECT_EQ(parseTargetType(names[i]), static_cast<TargetType>(i));
    }
    EXPECT_STREQ(targetTypeName(static_cast<TargetType>(10)), "Empty");
    EXPECT_STREQ(targetTypeName(static_cast<TargetType>(-1)), "Empty");
    EXPECT_EQ(parseTargetType("Vstfx"), TargetType::Empty);
}

TEST(SetFile, GeneratedIdentifiers)
{
    // The form of a random (version 4) UUID: the third group starts with 4, and the fourth with 8,
    // 9, a or b. These are the characters at 14 and 19 that are looked at below.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    std::set<char> variants;
    for (int i = 0; i < 200; ++i)
    {
        const auto id = generateUuid();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        EXPECT_EQ(id[14], '4');
        variants.insert(id[19]);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    // Four variant digits are possible. Asking for three in 200 identifiers shows that the digit
    // varies and leaves room for chance.
    EXPECT_GE(variants.size(), 3u);
}

TEST(SetFile, TextIsTheLibraryDumpOfWhatItHolds)
{
    auto set = goldenModel();
    // Mixes characters that JSON must escape (quote, backslash, control codes) with some that it
    // may leave as they are, such as 0x7f and a three-byte UTF-8 sequence.
    set.name = "quote \" backslash \\ tab \t newline \n control \x01 del \x7f \xe2\x82\xac";
    set.rack.track(7).name = "";
    set.rack.track(7).fx.resize(2);
    // Negative zero, exponents and a value without an exact decimal form are the cases where a
    // number could be printed differently from the library.
    set.rack.track(7).fx[1].parameters = {{"we\"ird", -0.0f}, {"small", 1e-7f}, {"big", 3e20f}, {"p", 0.3f}};
    set.rack.track(7).selectedSlot = {SlotKind::Voice, 3};
    set.rack.track(9).selectedPage = -2;
    set.rack.setSelectedTrack(15);
    set.snapshots.hasB = true;
    set.snapshots.b = {{15, SlotKind::Fx, 9, "p1", 1.0f / 3.0f, true}};
    set.snapshots.morph = 0.123456f;
    // The extra keys sort before, between and after the fixed members, and the one starting with
    // byte 0xc3 comes after zzz. Appending the extras at the end would therefore break the key
    // order.
    set.extras["aaa"] = json::parse(R"({"nested": {"deep": [[], {}, [1, {"x": "y\n"}]]}, "e": ""})");
    set.extras["zzz"] = 3.25;
    set.extras["mid"] = json::array();
    set.extras["empty"] = json::object();
    set.extras["\xc3\xa9t\xc3\xa9"] = "summer";
    // The text is exactly the library's own dump of the document it holds (layout, key order, escapes
    // and number forms), and that document holds the model.
    const auto canonical = [](const std::string& text) { return json::parse(text).dump(2) + "\n"; };
    // A text with a wrong value would still equal its own dump, so the single members are compared
    // with the model afterwards.
    auto text = setToText(set);
    EXPECT_EQ(text, canonical(text));
    auto document = json::parse(text);
    EXPECT_EQ(document.at("name"), set.name);
    EXPECT_EQ(document.at("selected_track"), 15);
    EXPECT_EQ(document.at("tracks").at(7).at("fx").at(1).at("parameters").at("we\"ird"), -0.0);
    // The file holds the float widened to double, which is not the same number as the double
    // literal 3e20.
    EXPECT_EQ(document.at("tracks").at(7).at("fx").at(1).at("parameters").at("big"),
              static_cast<double>(3e20f));
    EXPECT_EQ(document.at("tracks").at(7).at("selected_slot").at("fx_index"), 3);
    EXPECT_EQ(document.at("tracks").at(9).at("selected_page"), -2);
    EXPECT_EQ(document.at("snapshots").at("b").at("params").at(0).at("value"),
              static_cast<double>(1.0f / 3.0f));
    EXPECT_EQ(document.at("snapshots").at("morph"), static_cast<double>(0.123456f));
    for (const auto& [key, value] : set.extras)
        EXPECT_EQ(document.at(key), value) << key;

    // An extra with a known key replaces that member.
    set.extras["origin"] = json{{"replaced", true}};
    text = setToText(set);
    // If origin were written twice, parsing would keep one of the two and the dump would come out
    // shorter than the text.
    EXPECT_EQ(text, canonical(text));
    EXPECT_EQ(json::parse(text).at("origin"), set.extras.at("origin"));

    const SetModel fresh;
    text = setToText(fresh);
    EXPECT_EQ(text, canonical(text));

    set.rack.track(2).voice = Slot{};
    // 0xc3 opens a two-byte sequence that the end of the string cuts off. The error must come
    // through from a field deep inside a slot as well, not just from the set's name.
    set.rack.track(2).voice->presetName = "broken \xc3";
    EXPECT_THROW(setToText(set), json::type_error);
}
