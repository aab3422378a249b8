// The sequencer's song as a set keeps it: what is written comes back the same, and a damaged or
// hostile file gives a song the engine can play.
#include "sequencer/SequencerSongFile.h"
#include "sequencer/SequencerLink.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using nlohmann::json;

namespace
{

// Writes songs to JSON, reads them back and compares the result with the song written or with a
// fresh one. Reading fills a song that already exists, so each test starts from a fresh song, and
// whatever the reader refuses keeps its fresh value. One song with changes in many places serves
// for the round trip and as the good file that is then damaged one value at a time. The remaining
// tests read values that are no song at all and a page list that is too long.
std::unique_ptr<SequencerSong> freshSong()
{
    auto song = std::make_unique<SequencerSong>();
    SequencerLink::freshSong(*song);
    return song;
}

// A song with something in every part the file keeps.
std::unique_ptr<SequencerSong> busySong()
{
    // Starts from a fresh song, so what is set below is also what differs from the values the
    // reader falls back on.
    auto song = freshSong();
    auto& lead = song->tracks[0];
    for (const int step : {0, 3, 6, 10})
        lead.livePage.steps[static_cast<std::size_t>(step)].on = true;
    // Each value goes with its authored flag, which tells a step's own value from one taken from
    // the track. Both have to survive the file.
    auto& authored = lead.livePage.steps[3];
    authored.pitchAuthored = true;
    authored.pitch = 72;
    authored.gateAuthored = true;
    authored.gate = 90;
    authored.repeatsAuthored = true;
    authored.repeats = 3;
    // Stored after the step edits, so the stored page matches the live one.
    lead.storeLivePage();
    auto& second = lead.variations[2];
    // The edit page must stay below the page count, so 2 needs three pages.
    second.pageCount = 3;
    second.editPage = 2;
    second.pages[2].steps[15].on = true;
    second.pages[2].steps[15].probabilityAuthored = true;
    second.pages[2].steps[15].probability = 40;
    second.holdsMusic = true;
    second.machine = MachineType::Euclidean;
    second.params[ParamId::Div] = 5;
    lead.editing = 2;
    lead.params.values[ParamId::Gate] = 80;
    auto& bass = song->tracks[9];
    bass.machine = MachineType::Arpeggiator;
    bass.generatorMode = GenMode::Walk;
    bass.muted = true;
    bass.playing = 1;
    bass.variations[1].holdsMusic = true;
    song->setMasterValue(ParamId::Tempo, 97);
    song->scenes[3][9] = 1;
    song->currentScene = 3;
    song->keyboardLocked = true;
    song->keyboardLockTrack = 9;
    return song;
}

} // namespace

TEST(SequencerSongFile, WhatIsWrittenComesBackTheSame)
{
    const auto song = busySong();
    // Through the text, as a set file carries it.
    const auto text = songToJson(*song).dump(2);
    // The target starts fresh, so any part the reader missed would show up as a difference from
    // the busy song.
    auto read = freshSong();
    songFromJson(json::parse(text), *read);
    for (int t = 0; t < kSequencerTrackCount; ++t)
    {
        SCOPED_TRACE(t);
        EXPECT_TRUE(read->tracks[static_cast<std::size_t>(t)] == song->tracks[static_cast<std::size_t>(t)]);
    }
    EXPECT_EQ(read->master, song->master);
    EXPECT_EQ(read->scenes, song->scenes);
    EXPECT_EQ(read->currentScene, 3);
    EXPECT_TRUE(read->keyboardLocked);
    EXPECT_EQ(read->keyboardLockTrack, 9);
}

TEST(SequencerSongFile, OnlyStepsThatDifferFromAFreshOneAreWritten)
{
    const auto song = busySong();
    const auto written = songToJson(*song);
    // The four steps switched on in the first track, while the untouched second track writes an
    // empty list.
    EXPECT_EQ(written["tracks"][0]["live_page"].size(), 4u);
    EXPECT_EQ(written["tracks"][1]["live_page"].size(), 0u);
    // All three pages are written though only the last has a step, since a page's place in the
    // list is its number.
    EXPECT_EQ(written["tracks"][0]["variations"][2]["pages"].size(), 3u);
}

// Each row damages one part of a good file; reading it never throws and leaves that part as a
// fresh song has it, while the rest is read.
TEST(SequencerSongFile, ADamagedFileLeavesTheFreshValues)
{
    const auto fresh = freshSong();
    const auto good = songToJson(*busySong());
    struct Case
    {
        const char* name;
        json::json_pointer at;
        json value;
    };
    // Entry 1 of the first track's live page is step 3, because only steps 0, 3, 6 and 10 are in
    // the list. Limits are tested one past the end: variation 8 where H is 7, edit page 3 of three
    // pages, track 16 where the last is 15.
    const Case cases[] = {
        {"step index beyond the page", json::json_pointer("/tracks/0/live_page/0/index"), 16},
        {"negative step index", json::json_pointer("/tracks/0/live_page/0/index"), -1},
        {"step index as text", json::json_pointer("/tracks/0/live_page/0/index"), "0"},
        {"pitch beyond MIDI", json::json_pointer("/tracks/0/live_page/1/pitch"), 300},
        {"gate of zero", json::json_pointer("/tracks/0/live_page/1/gate"), 0},
        {"repeats as a fraction", json::json_pointer("/tracks/0/live_page/1/repeats"), 2.5},
        {"unknown machine", json::json_pointer("/tracks/9/machine"), 9},
        {"unknown generator mode", json::json_pointer("/tracks/9/generator_mode"), 0},
        {"playing variation beyond H", json::json_pointer("/tracks/9/playing"), 8},
        {"editing variation as text", json::json_pointer("/tracks/0/editing"), "C"},
        {"edit page beyond the pages", json::json_pointer("/tracks/0/variations/2/edit_page"), 3},
        {"parameter beyond its range", json::json_pointer("/tracks/0/params/5"), 1000},
        {"live page not a list", json::json_pointer("/tracks/0/live_page"), json::object()},
        {"variation not an object", json::json_pointer("/tracks/0/variations/2"), 7},
        {"pages not a list", json::json_pointer("/tracks/0/variations/2/pages"), "all"},
        {"scene variation beyond H", json::json_pointer("/scenes/3/9"), 200},
        {"keyboard lock track beyond 16", json::json_pointer("/keyboard_lock_track"), 16},
        {"muted as a number", json::json_pointer("/tracks/9/muted"), 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto damaged = good;
        // Writing through a JSON pointer adds a member that is not there yet, so these paths have
        // to match the names songToJson uses for the damage to hit its target.
        damaged[c.at] = c.value;
        auto read = freshSong();
        songFromJson(damaged, *read);
        EXPECT_EQ(read->master, busySong()->master); // the undamaged rest is read
        // Whatever was damaged, no index may point outside its array: playing and editing stay
        // within the variations, and the edit page stays within a page count of at least 1.
        for (const auto& track : read->tracks)
        {
            EXPECT_LT(track.playing, kVariationCount);
            EXPECT_LT(track.editing, kVariationCount);
            for (const auto& v : track.variations)
            {
                EXPECT_GE(v.pageCount, 1);
                EXPECT_LE(v.pageCount, kPageCount);
                EXPECT_LT(v.editPage, v.pageCount);
            }
        }
    }

    // Spot checks that the damaged value itself was refused.
    const auto readWith = [&](const json::json_pointer& at, const json& value)
    {
        auto damaged = good;
        damaged[at] = value;
        auto read = freshSong();
        songFromJson(damaged, *read);
        return read;
    };
    // Entry 1 is step 3, written with pitch 72. With 300 in its place the step must have the fresh
    // pitch, neither 72 nor a clamped 300.
    EXPECT_EQ(
        readWith(json::json_pointer("/tracks/0/live_page/1/pitch"), 300)->tracks[0].livePage.steps[3].pitch,
        fresh->tracks[0].livePage.steps[3].pitch);
    EXPECT_EQ(readWith(json::json_pointer("/tracks/9/machine"), 9)->tracks[9].machine,
              fresh->tracks[9].machine);
    // The busy song plays variation 1 on this track; the refused 8 gives 0, not 7.
    EXPECT_EQ(readWith(json::json_pointer("/tracks/9/playing"), 8)->tracks[9].playing, 0);
    EXPECT_EQ(readWith(json::json_pointer("/tracks/0/params/5"), 1000)->tracks[0].params.values[5],
              fresh->tracks[0].params.values[5]);
}

TEST(SequencerSongFile, WhatIsNotASongGivesTheFreshOne)
{
    const auto fresh = freshSong();
    // The values go from no object at all to objects with the right names but the wrong contents.
    // None may throw or change a track, and a master list of 1, a text and a null leaves the
    // master values fresh.
    for (const auto& value : {json(), json(3), json("song"), json::array({1, 2}), json::object(),
                              json{{"tracks", "none"}, {"master", {1, "x", nullptr}}},
                              json{{"tracks", json::array({nullptr, 4, "t"})}}})
    {
        SCOPED_TRACE(value.dump());
        auto read = freshSong();
        songFromJson(value, *read);
        for (int t = 0; t < kSequencerTrackCount; ++t)
            EXPECT_TRUE(read->tracks[static_cast<std::size_t>(t)] ==
                        fresh->tracks[static_cast<std::size_t>(t)]);
        EXPECT_EQ(read->master, fresh->master);
    }
}

TEST(SequencerSongFile, TooManyPagesAreCutToEight)
{
    auto written = songToJson(*freshSong());
    auto& pages = written["tracks"][4]["variations"][0]["pages"];
    pages = json::array();
    // Each page is a list with one step object, step 0 switched on, so a page that was read can be
    // told from an empty one.
    for (int p = 0; p < 50; ++p)
        pages.push_back(json::array({{{"index", 0}, {"on", true}}}));
    auto read = freshSong();
    songFromJson(written, *read);
    EXPECT_EQ(read->tracks[4].variations[0].pageCount, kPageCount);
    // Page 7 is the last one kept, and its step shows that the pages up to the limit are read and
    // not dropped along with the rest.
    EXPECT_TRUE(read->tracks[4].variations[0].pages[7].steps[0].on);
}
