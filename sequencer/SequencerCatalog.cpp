/*
 * Holds the sequencer's fixed catalog (roles, genres, pattern templates, voice presets, sound
 * engines and generator modes) as compile-time tables, and gives read access to it. Tables refer
 * to each other by small numeric ids: a voice preset names its sound engine, genre and pattern
 * template, and the pair tables add the further genres and templates it goes with. Span getters
 * expose whole tables, while the find functions turn an id into a row pointer or null. To fill a
 * preset browser, buildVoicePresets appends one entry per preset and sortVoicePresets then puts
 * the list in display order. The tables are immutable and there is no other state, so lookups need
 * no setup or order of calls.
 */
#include "sequencer/SequencerCatalog.h"

#include <algorithm>
#include <string_view>

namespace vesk
{
namespace
{

// Parameter ids as the preset tables name them; ids 16..19 mean what the preset's sound engine says.
constexpr int VEL = ParamId::Vel;
constexpr int GATE = ParamId::Gate;
constexpr int SPREAD = ParamId::Spread;
constexpr int OCT = ParamId::Oct;
constexpr int RNDVEL = ParamId::RndVel;
constexpr int RNDTIME = ParamId::RndTime;
// TONE, VEL and GATE are set by every preset below, whatever its sound engine; the ids from 16 up
// depend on the engine.
constexpr int TONE = ParamId::Tone;
// Several names for one number, so that each preset row reads in its engine's own terms. The
// compiler can't tell them apart: writing COLOR in a preset of engine 2 would compile and set that
// engine's RATIO, because both are 16. Pick the name that matches the row's soundEngine.
constexpr int WAVE = 16, RATIO = 16, COLOR = 16, START = 16;
constexpr int INDEX = 17, SNAP = 17, LENGTH = 17;
constexpr int DECAY = 18;
// Id 19 is FEED on engine 2, DRIVE on engine 3 and PITCH on engine 4, with ranges 0..24, 0..24 and
// -24..24. A value copied from one preset to another is therefore meaningful only if both use the
// same engine.
constexpr int TRANS = 19, FEED = 19, DRIVE = 19, PITCH = 19;

// Indexed by role number minus one, since role 0 means no role and has no name here. The order is
// part of the contract: inserting a name in the middle would relabel every role after it.
constexpr const char* kRoleNames[] = {"KICK",    "SNARE", "CLAP",     "HAT",  "PERC",
                                      "BASS",    "CHORD", "PLUCK",    "LEAD", "PAD",
                                      "TEXTURE", "NOISE", "AMBIENCE", "FX",   "MISC"};

// Ids must be unique and nonzero: lookups return the first match and treat 0 as no genre. Voice
// presets and kPresetGenres store these numbers, so renumbering a row here means changing both of
// them too.
constexpr Genre kGenres[] = {
    {1, "MINIMAL TECHNO", "Sparse hypnotic techno"},
    {2, "DUB TECHNO", "Muted chords and deep space"},
    {3, "DEEP TECHNO", "Warm low-end techno"},
    {4, "INDUSTRIAL TECHNO", "Hard mechanical techno"},
    {5, "AMBIENT TECHNO", "Atmospheric pulse and texture"},
    {6, "DARK AMBIENT", "Slow dark beds and drones"},
    {7, "MELODIC TECHNO", "Controlled melodic techno"},
    {8, "ELECTRONICA / IDM", "Detailed electronic phrasing"},
    {9, "ACID / TRANCE", "Acid and trance-adjacent motion"},
};

// The ids follow the same rules as the genre ids and are stored in each preset's patternTemplate
// and in kPresetTemplates. A row carries only a name and a description; the steps of the pattern
// are not part of it.
constexpr PatternTemplate kPatternTemplates[] = {
    {1, "FOUR ON FLOOR", "Straight techno kick pulse"},
    {2, "BROKEN MIN KICK", "Sparse broken kick pattern"},
    {3, "HALF-TIME PULSE", "Slow half-time anchor"},
    {4, "OFFBEAT STAB", "Classic offbeat chord or pluck"},
    {5, "SPARSE ECHO CHORD", "Sparse dub chord placements"},
    {6, "SLOW PULSE", "Slow hypnotic trigger cycle"},
    {7, "SYNC STAB", "Syncopated stab placements"},
    {8, "BASS PULSE", "Repeated bass pulse motif"},
    {9, "ACID LINE", "Acid/trance-adjacent motif"},
    {10, "SPARSE PLUCK", "Sparse melodic pluck pattern"},
    {11, "DRONE HOLD", "Long held drone trigger"},
    {12, "ATMOS SWELL", "Long atmosphere swell"},
    {13, "CLOSED 16THS", "Tight repeating sixteenth pulse"},
};

// Each preset's genre and patternTemplate are its main ones and are repeated in the two pair
// tables below, so a change here has to be made there as well. The counts are written by hand and
// must follow the lists. Nothing in these tables clamps a setting, so keep it within the range its
// engine declares, such as 0..24 for FEED. A macro's value is stored separately from the setting
// of the same parameter and may differ: PUNCH of preset 1 has 84 while its VEL is 124. Several
// macros may name one parameter.
constexpr VoicePreset kVoicePresets[] = {
    {.id = 1,
     .role = Role::Kick,
     .name = "TECHNO KICK",
     .description = "Hard electronic kick for four-on-the-floor patterns",
     .style = "Techno / industrial",
     .soundEngine = 1,
     .genre = 4,
     .patternTemplate = 1,
     .settings =
         {{WAVE, 0}, {DECAY, 260}, {TONE, 74}, {TRANS, -17}, {VEL, 124}, {GATE, 20}, {SPREAD, 0}, {OCT, 1}},
     .settingCount = 8,
     .macros = {{.label = "PUNCH", .format = 1, .value = 84, .parameter = VEL},
                {.label = "BODY", .format = 1, .value = 76, .parameter = GATE},
                {.label = "DECAY", .format = 8, .value = 260, .parameter = DECAY},
                {.label = "DRIVE", .format = 1, .value = 48, .parameter = TONE},
                {.label = "SUB", .format = 1, .value = 70, .parameter = TRANS},
                {.label = "CLICK", .format = 1, .value = 66, .parameter = TONE},
                {.label = "WEIGHT", .format = 1, .value = 74, .parameter = VEL},
                {.label = "TONE", .format = 1, .value = 74, .parameter = TONE}},
     .macroCount = 8},
    {.id = 2,
     .role = Role::Kick,
     .name = "DEEP KICK",
     .description = "Longer low kick for dub and deep techno",
     .style = "Dub techno / deep techno",
     .soundEngine = 1,
     .genre = 2,
     .patternTemplate = 3,
     .settings =
         {{WAVE, 0}, {DECAY, 680}, {TONE, 46}, {TRANS, -20}, {VEL, 116}, {GATE, 36}, {SPREAD, 0}, {OCT, 1}},
     .settingCount = 8,
     .macros = {{.label = "DEPTH", .format = 1, .value = 90, .parameter = TRANS},
                {.label = "ROUND", .format = 1, .value = 82, .parameter = TONE},
                {.label = "DECAY", .format = 8, .value = 680, .parameter = DECAY},
                {.label = "WEIGHT", .format = 1, .value = 88, .parameter = VEL},
                {.label = "SUB", .format = 1, .value = 94, .parameter = TRANS},
                {.label = "SOFT", .format = 1, .value = 74, .parameter = GATE},
                {.label = "DRIVE", .format = 1, .value = 30, .parameter = TONE},
                {.label = "TONE", .format = 1, .value = 46, .parameter = TONE}},
     .macroCount = 8},
    {.id = 3,
     .role = Role::Perc,
     .name = "FM PERC",
     .description = "Metallic FM percussion for syncopated accents",
     .style = "IDM / industrial techno",
     .soundEngine = 2,
     .genre = 4,
     .patternTemplate = 2,
     .settings =
         {{RATIO, 2}, {INDEX, 66}, {FEED, 6}, {DECAY, 180}, {TONE, 72}, {VEL, 104}, {GATE, 26}, {RNDVEL, 8}},
     .settingCount = 8,
     .macros = {{.label = "RATIO", .format = 0, .value = 2, .parameter = RATIO},
                {.label = "INDEX", .format = 1, .value = 66, .parameter = INDEX},
                {.label = "BITE", .format = 1, .value = 74, .parameter = FEED},
                {.label = "DECAY", .format = 8, .value = 180, .parameter = DECAY},
                {.label = "METAL", .format = 1, .value = 70, .parameter = FEED},
                {.label = "TONE", .format = 1, .value = 72, .parameter = TONE},
                {.label = "SPREAD", .format = 1, .value = 28, .parameter = RNDVEL},
                {.label = "LEVEL", .format = 1, .value = 104, .parameter = VEL}},
     .macroCount = 8},
    {.id = 4,
     .role = Role::Bass,
     .name = "TECHNO BASS",
     .description = "Stable hypnotic bass for root-driven patterns",
     .style = "Techno / acid-adjacent",
     .soundEngine = 1,
     .genre = 1,
     .patternTemplate = 8,
     .settings =
         {{WAVE, 0}, {DECAY, 520}, {TONE, 24}, {TRANS, -17}, {VEL, 110}, {GATE, 72}, {SPREAD, 0}, {OCT, 1}},
     .settingCount = 8,
     .macros = {{.label = "WEIGHT", .format = 1, .value = 82, .parameter = VEL},
                {.label = "GROWL", .format = 1, .value = 34, .parameter = TONE},
                {.label = "DECAY", .format = 8, .value = 520, .parameter = DECAY},
                {.label = "DRIVE", .format = 1, .value = 28, .parameter = TONE},
                {.label = "SUB", .format = 1, .value = 88, .parameter = TRANS},
                {.label = "TONE", .format = 1, .value = 24, .parameter = TONE},
                {.label = "MOTION", .format = 1, .value = 0, .parameter = SPREAD},
                {.label = "LEVEL", .format = 1, .value = 110, .parameter = VEL}},
     .macroCount = 8},
    {.id = 5,
     .role = Role::Bass,
     .name = "FM BASS",
     .description = "Growling FM bass for dark melodic loops",
     .style = "FM techno / electronica",
     .soundEngine = 2,
     .genre = 8,
     .patternTemplate = 9,
     .settings =
         {{RATIO, 1}, {INDEX, 64}, {FEED, 5}, {DECAY, 440}, {TONE, 70}, {VEL, 106}, {GATE, 58}, {SPREAD, 10}},
     .settingCount = 8,
     .macros = {{.label = "RATIO", .format = 0, .value = 1, .parameter = RATIO},
                {.label = "INDEX", .format = 1, .value = 64, .parameter = INDEX},
                {.label = "GROWL", .format = 1, .value = 76, .parameter = FEED},
                {.label = "DECAY", .format = 8, .value = 440, .parameter = DECAY},
                {.label = "DRIVE", .format = 1, .value = 24, .parameter = TONE},
                {.label = "TONE", .format = 1, .value = 70, .parameter = TONE},
                {.label = "MOTION", .format = 1, .value = 10, .parameter = SPREAD},
                {.label = "LEVEL", .format = 1, .value = 106, .parameter = VEL}},
     .macroCount = 8},
    {.id = 6,
     .role = Role::Chord,
     .name = "DUB CHORD",
     .description = "Muted chord stab role for dub-techno pulses",
     .style = "Dub techno / deep house",
     .soundEngine = 1,
     .genre = 2,
     .patternTemplate = 4,
     .settings =
         {{WAVE, 1}, {DECAY, 560}, {TONE, 18}, {TRANS, 0}, {VEL, 98}, {GATE, 44}, {SPREAD, 18}, {OCT, 1}},
     .settingCount = 8,
     .macros = {{.label = "CHORD", .format = 1, .value = 62, .parameter = WAVE},
                {.label = "STAB", .format = 1, .value = 72, .parameter = GATE},
                {.label = "TONE", .format = 1, .value = 18, .parameter = TONE},
                {.label = "DECAY", .format = 8, .value = 560, .parameter = DECAY},
                {.label = "SPACE", .format = 1, .value = 46, .parameter = SPREAD},
                {.label = "WIDTH", .format = 1, .value = 28, .parameter = SPREAD},
                {.label = "DRIVE", .format = 1, .value = 24, .parameter = TONE},
                {.label = "LEVEL", .format = 1, .value = 98, .parameter = VEL}},
     .macroCount = 8},
    {.id = 7,
     .role = Role::Pluck,
     .name = "BELL PLUCK",
     .description = "Clean FM pluck for melodic electronica motifs",
     .style = "Trance / electronica / IDM",
     .soundEngine = 2,
     .genre = 7,
     .patternTemplate = 10,
     .settings =
         {{RATIO, 3}, {INDEX, 54}, {FEED, 5}, {DECAY, 240}, {TONE, 82}, {VEL, 104}, {GATE, 28}, {SPREAD, 32}},
     .settingCount = 8,
     .macros = {{.label = "RATIO", .format = 0, .value = 7, .parameter = RATIO},
                {.label = "INDEX", .format = 1, .value = 54, .parameter = INDEX},
                {.label = "BRIGHT", .format = 1, .value = 82, .parameter = TONE},
                {.label = "DECAY", .format = 8, .value = 240, .parameter = DECAY},
                {.label = "STRIKE", .format = 1, .value = 78, .parameter = VEL},
                {.label = "TONE", .format = 1, .value = 82, .parameter = TONE},
                {.label = "MOTION", .format = 1, .value = 32, .parameter = SPREAD},
                {.label = "LEVEL", .format = 1, .value = 104, .parameter = VEL}},
     .macroCount = 8},
    {.id = 8,
     .role = Role::Texture,
     .name = "ATMOSPHERE",
     .description = "Airy atmospheric bed for transitions",
     .style = "Ambient / dark ambient",
     .soundEngine = 1,
     .genre = 5,
     .patternTemplate = 12,
     .settings =
         {{WAVE, 1}, {DECAY, 2800}, {TONE, 35}, {TRANS, 12}, {VEL, 74}, {GATE, 100}, {SPREAD, 24}, {OCT, 2}},
     .settingCount = 8,
     .macros = {{.label = "AIR", .format = 1, .value = 78, .parameter = TRANS},
                {.label = "DUST", .format = 1, .value = 34, .parameter = TONE},
                {.label = "MOTION", .format = 1, .value = 42, .parameter = SPREAD},
                {.label = "TONE", .format = 1, .value = 35, .parameter = TONE},
                {.label = "SPREAD", .format = 1, .value = 24, .parameter = SPREAD},
                {.label = "DECAY", .format = 8, .value = 2800, .parameter = DECAY},
                {.label = "SPACE", .format = 1, .value = 58, .parameter = GATE},
                {.label = "LEVEL", .format = 1, .value = 74, .parameter = VEL}},
     .macroCount = 8},
    {.id = 9,
     .role = Role::Texture,
     .name = "DRONE",
     .description = "Long sustained tone for dark beds and roots",
     .style = "Ambient / dark ambient",
     .soundEngine = 1,
     .genre = 6,
     .patternTemplate = 11,
     .settings =
         {{WAVE, 0}, {DECAY, 5000}, {TONE, 12}, {TRANS, -17}, {VEL, 90}, {GATE, 100}, {SPREAD, 0}, {OCT, 1}},
     .settingCount = 8,
     .macros = {{.label = "DEPTH", .format = 1, .value = 90, .parameter = TRANS},
                {.label = "WEIGHT", .format = 1, .value = 88, .parameter = VEL},
                {.label = "TONE", .format = 1, .value = 12, .parameter = TONE},
                {.label = "MOTION", .format = 1, .value = 12, .parameter = SPREAD},
                {.label = "WIDTH", .format = 1, .value = 18, .parameter = SPREAD},
                {.label = "HARM", .format = 1, .value = 24, .parameter = WAVE},
                {.label = "DECAY", .format = 8, .value = 5000, .parameter = DECAY},
                {.label = "LEVEL", .format = 1, .value = 90, .parameter = VEL}},
     .macroCount = 8},
    {.id = 10,
     .role = Role::Texture,
     .name = "TEXTURE SAMPLE",
     .description = "Sample texture role for glitches, noise, and fragments",
     .style = "IDM / experimental",
     .soundEngine = 4,
     .genre = 8,
     .patternTemplate = 6,
     .settings = {{START, 18},
                  {LENGTH, 42},
                  {PITCH, 0},
                  {DECAY, 900},
                  {TONE, 62},
                  {VEL, 96},
                  {GATE, 52},
                  {RNDTIME, 28}},
     .settingCount = 8,
     .macros = {{.label = "START", .format = 1, .value = 18, .parameter = START},
                {.label = "LENGTH", .format = 1, .value = 42, .parameter = LENGTH},
                {.label = "PITCH", .format = 3, .value = 0, .parameter = PITCH},
                {.label = "DECAY", .format = 8, .value = 900, .parameter = DECAY},
                {.label = "TONE", .format = 1, .value = 62, .parameter = TONE},
                {.label = "GLITCH", .format = 1, .value = 52, .parameter = GATE},
                {.label = "JITTER", .format = 1, .value = 28, .parameter = RNDTIME},
                {.label = "LEVEL", .format = 1, .value = 96, .parameter = VEL}},
     .macroCount = 8},
    {.id = 11,
     .role = Role::Perc,
     .name = "CLOSED HAT",
     .description = "Short bright noise hat for tight repeating grooves",
     .style = "Minimal / industrial techno",
     .soundEngine = 3,
     .genre = 1,
     .patternTemplate = 13,
     .settings =
         {{COLOR, 0}, {SNAP, 92}, {DRIVE, 4}, {DECAY, 48}, {TONE, 96}, {VEL, 96}, {GATE, 18}, {RNDVEL, 4}},
     .settingCount = 8,
     .macros = {{.label = "COLOR", .format = 0, .value = 0, .parameter = COLOR},
                {.label = "SNAP", .format = 1, .value = 92, .parameter = SNAP},
                {.label = "DECAY", .format = 8, .value = 48, .parameter = DECAY},
                {.label = "TONE", .format = 1, .value = 96, .parameter = TONE},
                {.label = "TIGHT", .format = 1, .value = 18, .parameter = GATE},
                {.label = "DRIVE", .format = 1, .value = 4, .parameter = DRIVE},
                {.label = "LEVEL", .format = 1, .value = 96, .parameter = VEL},
                {.label = "AIR", .format = 1, .value = 96, .parameter = TONE}},
     .macroCount = 8},
    {.id = 12,
     .role = Role::Perc,
     .name = "OPEN HAT",
     .description = "Airy noise hat with a longer decaying tail",
     .style = "Dub / deep techno",
     .soundEngine = 3,
     .genre = 2,
     .patternTemplate = 4,
     .settings =
         {{COLOR, 0}, {SNAP, 64}, {DRIVE, 2}, {DECAY, 380}, {TONE, 84}, {VEL, 94}, {GATE, 58}, {RNDVEL, 8}},
     .settingCount = 8,
     .macros = {{.label = "COLOR", .format = 0, .value = 0, .parameter = COLOR},
                {.label = "TAIL", .format = 8, .value = 380, .parameter = DECAY},
                {.label = "TONE", .format = 1, .value = 84, .parameter = TONE},
                {.label = "AIR", .format = 1, .value = 84, .parameter = TONE},
                {.label = "SNAP", .format = 1, .value = 64, .parameter = SNAP},
                {.label = "DRIVE", .format = 1, .value = 2, .parameter = DRIVE},
                {.label = "LEVEL", .format = 1, .value = 94, .parameter = VEL},
                {.label = "WIDTH", .format = 1, .value = 8, .parameter = RNDVEL}},
     .macroCount = 8},
    {.id = 13,
     .role = Role::Perc,
     .name = "NOISE PERC",
     .description = "General-purpose noisy percussion hit",
     .style = "Techno / electronica",
     .soundEngine = 3,
     .genre = 4,
     .patternTemplate = 7,
     .settings =
         {{COLOR, 1}, {SNAP, 76}, {DRIVE, 8}, {DECAY, 220}, {TONE, 72}, {VEL, 102}, {GATE, 42}, {RNDVEL, 12}},
     .settingCount = 8,
     .macros = {{.label = "COLOR", .format = 0, .value = 1, .parameter = COLOR},
                {.label = "HIT", .format = 1, .value = 76, .parameter = SNAP},
                {.label = "DECAY", .format = 8, .value = 220, .parameter = DECAY},
                {.label = "BODY", .format = 1, .value = 42, .parameter = GATE},
                {.label = "TONE", .format = 1, .value = 72, .parameter = TONE},
                {.label = "DRIVE", .format = 1, .value = 8, .parameter = DRIVE},
                {.label = "LEVEL", .format = 1, .value = 102, .parameter = VEL},
                {.label = "GRIT", .format = 1, .value = 8, .parameter = DRIVE}},
     .macroCount = 8},
    {.id = 14,
     .role = Role::Perc,
     .name = "INDUSTRIAL TICK",
     .description = "Sharp aggressive noise click for mechanical syncopation",
     .style = "Industrial techno / IDM",
     .soundEngine = 3,
     .genre = 4,
     .patternTemplate = 10,
     .settings = {{COLOR, 0},
                  {SNAP, 100},
                  {DRIVE, 16},
                  {DECAY, 28},
                  {TONE, 100},
                  {VEL, 110},
                  {GATE, 18},
                  {RNDVEL, 6}},
     .settingCount = 8,
     .macros = {{.label = "SNAP", .format = 1, .value = 100, .parameter = SNAP},
                {.label = "BITE", .format = 1, .value = 100, .parameter = TONE},
                {.label = "TONE", .format = 1, .value = 100, .parameter = TONE},
                {.label = "DECAY", .format = 8, .value = 28, .parameter = DECAY},
                {.label = "DRIVE", .format = 1, .value = 16, .parameter = DRIVE},
                {.label = "METAL", .format = 1, .value = 16, .parameter = DRIVE},
                {.label = "LEVEL", .format = 1, .value = 110, .parameter = VEL},
                {.label = "EDGE", .format = 1, .value = 100, .parameter = SNAP}},
     .macroCount = 8},
    {.id = 15,
     .role = Role::Texture,
     .name = "TEXTURE HIT",
     .description = "Darker noise burst for ambient and industrial transitions",
     .style = "Dark ambient / ambient techno",
     .soundEngine = 3,
     .genre = 6,
     .patternTemplate = 12,
     .settings =
         {{COLOR, 2}, {SNAP, 48}, {DRIVE, 6}, {DECAY, 980}, {TONE, 28}, {VEL, 86}, {GATE, 88}, {RNDVEL, 18}},
     .settingCount = 8,
     .macros = {{.label = "COLOR", .format = 0, .value = 2, .parameter = COLOR},
                {.label = "BURST", .format = 1, .value = 48, .parameter = SNAP},
                {.label = "TAIL", .format = 8, .value = 980, .parameter = DECAY},
                {.label = "TONE", .format = 1, .value = 28, .parameter = TONE},
                {.label = "GRIT", .format = 1, .value = 6, .parameter = DRIVE},
                {.label = "SPACE", .format = 1, .value = 88, .parameter = GATE},
                {.label = "LEVEL", .format = 1, .value = 86, .parameter = VEL},
                {.label = "WIDTH", .format = 1, .value = 18, .parameter = RNDVEL}},
     .macroCount = 8},
};

// Preset id first, genre id second: a many-to-many relation, so a preset can show up under several
// genres. Rows are grouped by preset, but the genres within a group are not always ascending
// (preset 14 has 4, 8, 1), so a reader must scan rather than search by halves. The empty comments
// at the line ends keep the groups on separate rows when the code is reformatted.
constexpr PresetGenrePair kPresetGenres[] = {
    {1, 1},  {1, 2},  {1, 3},  {1, 4},  {1, 5},  {1, 7},  {1, 8},  {1, 9},         //
    {2, 1},  {2, 2},  {2, 3},  {2, 5},  {2, 6},  {2, 7},  {2, 8},  {2, 9},         //
    {3, 1},  {3, 4},  {3, 5},  {3, 6},  {3, 8},  {3, 9},                           //
    {4, 1},  {4, 2},  {4, 3},  {4, 4},  {4, 5},  {4, 7},  {4, 8},  {4, 9},         //
    {5, 1},  {5, 3},  {5, 4},  {5, 5},  {5, 6},  {5, 7},  {5, 8},  {5, 9},         //
    {6, 2},  {6, 3},  {6, 5},  {6, 6},  {6, 7},  {6, 8},                           //
    {7, 3},  {7, 5},  {7, 6},  {7, 7},  {7, 8},  {7, 9},                           //
    {8, 1},  {8, 2},  {8, 3},  {8, 4},  {8, 5},  {8, 6},  {8, 7},  {8, 8}, {8, 9}, //
    {9, 2},  {9, 3},  {9, 4},  {9, 5},  {9, 6},  {9, 7},  {9, 8},                  //
    {10, 1}, {10, 4}, {10, 5}, {10, 6}, {10, 8},                                   //
    {11, 1}, {11, 2}, {11, 3}, {11, 4}, {11, 8},                                   //
    {12, 1}, {12, 2}, {12, 3}, {12, 4}, {12, 5},                                   //
    {13, 1}, {13, 2}, {13, 3}, {13, 4}, {13, 5}, {13, 6}, {13, 8},                 //
    {14, 4}, {14, 8}, {14, 1},                                                     //
    {15, 6}, {15, 5}, {15, 4}, {15, 8},                                            //
};

// Preset id first, template id second. The first row of a group is not always the preset's own
// template: preset 2 names template 3 in kVoicePresets, yet its group starts with 1, and preset 5
// names 9 while its group starts with 8. Take the main template from the preset itself, not from
// the position here.
constexpr PresetTemplatePair kPresetTemplates[] = {
    {1, 1},   {1, 2},   {1, 3},           //
    {2, 1},   {2, 3},   {2, 2},   {2, 6}, //
    {3, 2},   {3, 7},   {3, 3},           //
    {4, 8},   {4, 9},   {4, 7},   {4, 6}, //
    {5, 8},   {5, 9},   {5, 7},           //
    {6, 4},   {6, 5},   {6, 7},   {6, 6}, //
    {7, 10},  {7, 9},   {7, 7},   {7, 4}, //
    {8, 12},  {8, 6},   {8, 11},          //
    {9, 11},  {9, 6},   {9, 12},          //
    {10, 6},  {10, 7},  {10, 10},         //
    {11, 13}, {11, 8},  {11, 7},          //
    {12, 4},  {12, 5},                    //
    {13, 7},  {13, 10}, {13, 2},          //
    {14, 10}, {14, 7},                    //
    {15, 12}, {15, 6},  {15, 5},          //
};

// The parameters an engine adds, each with its range, default and display format. Engines 2 to 4
// list id 19 before id 18, so a parameter's position is not its id minus 16: DECAY, id 18, sits at
// index 3. Search by id, as findSoundEngineParameter does. A parameter with labels needs one for
// each value of its range, as COLOR has three for 0..2. Engine 1 takes its four parameters from
// the shared kOscVoiceParameters, so a change there shows up here too.
constexpr SoundEngine kSoundEngines[] = {
    {.id = 1,
     .name = "OSC-1",
     .parameters = {kOscVoiceParameters[0], kOscVoiceParameters[1], kOscVoiceParameters[2],
                    kOscVoiceParameters[3]},
     .parameterCount = 4},
    {.id = 2,
     .name = "FM-2OP",
     .parameters =
         {{.id = 16, .scope = 1, .name = "RATIO", .min = 0, .max = 3, .defaultValue = 1, .format = 0},
          {.id = 17, .scope = 1, .name = "INDEX", .min = 0, .max = 100, .defaultValue = 35, .format = 1},
          {.id = 19, .scope = 1, .name = "FEED", .min = 0, .max = 24, .defaultValue = 0, .format = 1},
          {.id = 18, .scope = 1, .name = "DECAY", .min = 1, .max = 5000, .defaultValue = 350, .format = 8}},
     .parameterCount = 4},
    {.id = 3,
     .name = "NOISE",
     .parameters =
         {{.id = 16,
           .scope = 1,
           .name = "COLOR",
           .min = 0,
           .max = 2,
           .defaultValue = 0,
           .format = 0,
           .labels = {"WHITE", "PINK", "BROWN"},
           .labelCount = 3},
          {.id = 17, .scope = 1, .name = "SNAP", .min = 0, .max = 100, .defaultValue = 80, .format = 1},
          {.id = 19, .scope = 1, .name = "DRIVE", .min = 0, .max = 24, .defaultValue = 0, .format = 1},
          {.id = 18, .scope = 1, .name = "DECAY", .min = 1, .max = 5000, .defaultValue = 90, .format = 8}},
     .parameterCount = 4},
    {.id = 4,
     .name = "SAMPLE",
     .parameters =
         {{.id = 16, .scope = 1, .name = "START", .min = 0, .max = 100, .defaultValue = 0, .format = 1},
          {.id = 17, .scope = 1, .name = "LENGTH", .min = 0, .max = 100, .defaultValue = 100, .format = 1},
          {.id = 19, .scope = 1, .name = "PITCH", .min = -24, .max = 24, .defaultValue = 0, .format = 3},
          {.id = 18, .scope = 1, .name = "DECAY", .min = 1, .max = 5000, .defaultValue = 250, .format = 8}},
     .parameterCount = 4},
};

// Rows come in two kinds: an own row carries its range and default, while a linked row only names
// the track parameter that it stands for and leaves its range at the defaults. Row ids are a
// separate number space from parameter ids, so row 16 has nothing to do with parameter 16. An id
// may recur in several modes with another range: row 3 spans -63..63 in mode 1, where the length
// goes up to 64, and -15..15 in mode 2, where it goes up to 16. Look up a range by mode and row
// together.
constexpr GeneratorMode kGeneratorModes[] = {
    {.id = 1,
     .modeClass = 1,
     .rows = {{.id = 1, .format = 0, .min = 1, .max = 64, .defaultValue = 16},
              {.id = 2, .format = 0, .min = 0, .max = 64, .defaultValue = 4},
              {.id = 3, .format = 0, .min = -63, .max = 63, .defaultValue = 0},
              {.id = 5, .linked = true, .linkedParameter = ParamId::Accent},
              {.id = 6, .linked = true, .linkedParameter = ParamId::Repeat},
              {.id = 7, .linked = true, .linkedParameter = ParamId::Gate},
              {.id = 8, .linked = true, .linkedParameter = ParamId::Prob},
              {.id = 4, .format = 3, .min = 0, .max = 9999, .defaultValue = 0}},
     .rowCount = 8},
    {.id = 2,
     .modeClass = 3,
     .rows = {{.id = 9, .format = 0, .min = 1, .max = 16, .defaultValue = 8},
              {.id = 10, .format = 0, .min = 0, .max = 100, .defaultValue = 50},
              {.id = 11, .format = 0, .min = 0, .max = 100, .defaultValue = 0, .rowClass = 2},
              {.id = 12, .format = 2, .min = 0, .max = 1, .defaultValue = 0, .rowClass = 2},
              {.id = 3, .format = 0, .min = -15, .max = 15, .defaultValue = 0},
              {.id = 13, .format = 0, .min = 1, .max = 24, .defaultValue = 7},
              {.id = 8, .linked = true, .linkedParameter = ParamId::Prob},
              {.id = 4, .format = 3, .min = 0, .max = 9999, .defaultValue = 0}},
     .rowCount = 8},
    {.id = 3,
     .modeClass = 3,
     .rows = {{.id = 14, .format = 0, .min = 0, .max = 24, .defaultValue = 0},
              {.id = 13, .format = 0, .min = 1, .max = 24, .defaultValue = 7},
              {.id = 15, .format = 0, .min = 1, .max = 12, .defaultValue = 2},
              {.id = 16, .format = 0, .min = -50, .max = 50, .defaultValue = 0},
              {.id = 17,
               .format = 1,
               .min = 0,
               .max = 3,
               .defaultValue = 0,
               .labels = {"CONT", "LOOP", "PONG", "WRAP"},
               .labelCount = 4},
              {.id = 18, .format = 0, .min = 0, .max = 100, .defaultValue = 25},
              {.id = 8, .linked = true, .linkedParameter = ParamId::Prob},
              {.id = 4, .format = 3, .min = 0, .max = 9999, .defaultValue = 0}},
     .rowCount = 8},
};

// Display names for the rows of kGeneratorModes, matched by position: slot 4 of mode 2 is ROTATE
// because row 4 of that mode is the -15..15 row. Reordering rows in one table without the other
// would put names on the wrong values. The format codes of the two tables are not interchangeable,
// as the seed has 3 in its row and 0 in its slot.
constexpr GeneratorLayout kGeneratorLayouts[] = {
    {.mode = 1,
     .name = "EUCLID",
     .slots = {{.index = 0, .name = "STEPS", .shortName = "STEPS", .format = 0},
               {.index = 1, .name = "PULSES", .shortName = "PULSES", .format = 0},
               {.index = 2, .name = "ROTATE", .shortName = "ROT", .format = 0},
               {.index = 3, .name = "ACCENT", .shortName = "ACCENT", .format = 0},
               {.index = 4, .name = "REPEAT", .shortName = "REPEAT", .format = 0},
               {.index = 5, .name = "GATE", .shortName = "GATE", .format = 1},
               {.index = 6, .name = "PROB", .shortName = "PROB", .format = 1},
               {.index = 7, .name = "SEED", .shortName = "SEED", .format = 0}},
     .count = 8},
    {.mode = 2,
     .name = "TURING",
     .slots = {{.index = 0, .name = "LENGTH", .shortName = "LENGTH", .format = 0},
               {.index = 1, .name = "DENSITY", .shortName = "DENS", .format = 1},
               {.index = 2, .name = "MUTATE", .shortName = "MUTATE", .format = 1},
               {.index = 3, .name = "LOCK", .shortName = "LOCK", .format = 0},
               {.index = 4, .name = "ROTATE", .shortName = "ROT", .format = 0},
               {.index = 5, .name = "RANGE", .shortName = "RANGE", .format = 0},
               {.index = 6, .name = "PROB", .shortName = "PROB", .format = 1},
               {.index = 7, .name = "SEED", .shortName = "SEED", .format = 0}},
     .count = 8},
    {.mode = 3,
     .name = "WALK",
     .slots = {{.index = 0, .name = "START", .shortName = "START", .format = 0},
               {.index = 1, .name = "RANGE", .shortName = "RANGE", .format = 0},
               {.index = 2, .name = "STEP", .shortName = "STEP", .format = 0},
               {.index = 3, .name = "BIAS", .shortName = "BIAS", .format = 1},
               {.index = 4, .name = "MODE", .shortName = "MODE", .format = 0},
               {.index = 5, .name = "RETURN", .shortName = "RETURN", .format = 1},
               {.index = 6, .name = "PROB", .shortName = "PROB", .format = 1},
               {.index = 7, .name = "SEED", .shortName = "SEED", .format = 0}},
     .count = 8},
};

// Linear scan shared by the tables whose key field is called id; the first match wins. The result
// points into a constant table, so it stays valid for the whole run and must not be freed. Pass a
// span, as the getters return, because Row can't be deduced from a plain array.
template <typename Row>
const Row* findById(std::span<const Row> rows, int id) noexcept
{
    // Only the low eight bits of the id count, so 257 is looked up as 1 and 256 as 0, while -1
    // becomes 255 and matches nothing in these tables.
    const auto key = static_cast<std::uint8_t>(id);
    // Zero is reserved for "none", and a row with id 0 could not be found. Testing the narrowed
    // key rather than the argument makes 256 count as none too.
    if (key == 0)
        return nullptr;
    for (const auto& r : rows)
        if (r.id == key)
            return &r;
    // An unknown id is an ordinary result, not an error, so callers have to test for null before
    // they use the row.
    return nullptr;
}

// Byte-wise comparison, a shorter prefix first.
int compareBytes(const std::string& a, const std::string& b) noexcept
{
    // Characters are compared as unsigned bytes without regard to locale or case: "Zed" comes
    // before "alpha" because Z is 90 and a is 97, and bytes of 128 and above sort after ASCII. The
    // result is negative, zero or positive; only its sign has a meaning.
    return std::string_view(a).compare(std::string_view(b));
}

} // namespace

// Gives an empty string, never null, for role 0 or a number out of range, so the result can be
// shown or copied without a test.
const char* roleName(int role) noexcept
{
    // Narrowing first turns negative numbers into large ones, so the single range test below
    // covers both ends: -1 becomes 255.
    const auto r = static_cast<std::uint8_t>(role);
    // This test is the only guard of the array access below, so kRoleCount must not exceed the
    // number of entries in kRoleNames. Add a role in both places together.
    if (r < 1 || r > kRoleCount)
        return "";
    // Role 1 reads entry 0, "KICK", and role 15 reads entry 14, "MISC".
    return kRoleNames[r - 1];
}

// This getter and the ones after it return a view of a static table: nothing is copied, the length
// comes from the array itself, and the view stays valid for the whole run. Adding a row to a table
// is therefore enough for its getter and lookups to see it.
std::span<const Genre> genres() noexcept
{
    return kGenres;
}
std::span<const PatternTemplate> patternTemplates() noexcept
{
    return kPatternTemplates;
}
std::span<const VoicePreset> voicePresets() noexcept
{
    return kVoicePresets;
}
std::span<const PresetGenrePair> presetGenres() noexcept
{
    return kPresetGenres;
}
std::span<const PresetTemplatePair> presetTemplates() noexcept
{
    return kPresetTemplates;
}
std::span<const SoundEngine> soundEngines() noexcept
{
    return kSoundEngines;
}
std::span<const GeneratorMode> generatorModes() noexcept
{
    return kGeneratorModes;
}
std::span<const GeneratorLayout> generatorLayouts() noexcept
{
    return kGeneratorLayouts;
}

const Genre* findGenre(int id) noexcept
{
    return findById(genres(), id);
}

// Maps an unknown genre, 0 included, to an empty string, so that buildVoicePresets can store the
// name without checking the lookup.
const char* genreName(int id) noexcept
{
    const Genre* g = findGenre(id);
    return g ? g->name : "";
}

const PatternTemplate* findPatternTemplate(int id) noexcept
{
    return findById(patternTemplates(), id);
}
// Finds presets of the built-in table only; entries of another kind in a preset list can't be
// resolved through it.
const VoicePreset* findVoicePreset(int id) noexcept
{
    return findById(voicePresets(), id);
}
// Ids 1 to 4 have a row. findSoundEngineParameter relies on the null for all others to reject an
// unknown engine before it reads any parameters.
const SoundEngine* findSoundEngine(int id) noexcept
{
    return findById(soundEngines(), id);
}
const GeneratorMode* findGeneratorMode(int id) noexcept
{
    return findById(generatorModes(), id);
}

// Has its own loop because the key field of a layout is called mode, not id, which findById needs.
// The rules are the same: low eight bits only, 0 means none, null when nothing matches. The key is
// the id of the generator mode, so the same number finds the rows and their names.
const GeneratorLayout* findGeneratorLayout(int id) noexcept
{
    const auto key = static_cast<std::uint8_t>(id);
    if (key == 0)
        return nullptr;
    for (const auto& l : kGeneratorLayouts)
        if (l.mode == key)
            return &l;
    return nullptr;
}

// Resolves a parameter id within one engine, which is needed because the same id means different
// things: 16 is RATIO for engine 2 and COLOR for engine 3. Returns null for an unknown engine as
// well as for an id the engine does not list, so a caller can't tell the two apart.
const SequencerParameter* findSoundEngineParameter(int soundEngine, int id) noexcept
{
    const SoundEngine* engine = findSoundEngine(soundEngine);
    if (!engine)
        return nullptr;
    // Runs to parameterCount, so only declared entries are considered. For engine 2 and id 18 it
    // passes 16, 17 and 19 and stops at index 3, DECAY with a range of 1..5000. Unlike the engine
    // number, the id is compared in full: 272 does not match 16.
    for (int i = 0; i < engine->parameterCount; ++i)
        if (engine->parameters[i].id == id)
            return &engine->parameters[i];
    return nullptr;
}

// Appends in table order and does not clear the list, so entries from another source can already
// be in it; a second call would add every preset twice. Unlike the lookups it is not noexcept,
// since growing the vector can throw, and entries appended before that stay in the list.
void buildVoicePresets(std::vector<VoicePresetEntry>& list)
{
    for (const auto& p : kVoicePresets)
    {
        VoicePresetEntry e;
        // Kind 0 marks an entry that comes from this table, and voicePresetBefore puts it ahead of
        // the other kind within a role. sortKey is not set here, so any two of these entries with
        // the same role compare as equal.
        e.kind = 0;
        e.role = p.role;
        e.presetId = p.id;
        e.roleName = roleName(p.role);
        e.name = p.name;
        // Only the preset's main genre is shown; the further ones in kPresetGenres don't reach the
        // entry.
        e.genreName = genreName(p.genre);
        // The entry is moved, not copied, which is fine because each round of the loop starts with
        // a new one.
        list.push_back(std::move(e));
    }
}

// Ordering for the preset list: role first, then kind, then name for kind 1, then sortKey. Each
// test is reached only when those before it tied. It must remain a strict ordering, with false for
// equal entries, because the sort requires that.
bool voicePresetBefore(const VoicePresetEntry& a, const VoicePresetEntry& b) noexcept
{
    // Entries without a role go last: 0 is ranked as 255, behind role 15, instead of ahead of role
    // 1. Only the local rank changes, not the entry.
    const int roleA = a.role == 0 ? 255 : a.role;
    const int roleB = b.role == 0 ? 255 : b.role;
    if (roleA != roleB)
        return roleA < roleB;
    // Within a role, kind 0 comes first. This works as an order for two kinds; a further one would
    // need a rank of its own, since two different nonzero kinds give false both ways round.
    if (a.kind != b.kind)
        return a.kind == 0;
    // Both kinds are equal at this point, so testing one side is enough. Kind 0 skips the name on
    // purpose of its fixed order: TECHNO KICK stays ahead of DEEP KICK although D sorts before T.
    if (a.kind == 1)
    {
        const int byName = compareBytes(a.name, b.name);
        // Entries with the same name fall through to sortKey, which then decides between them.
        if (byName != 0)
            return byName < 0;
    }
    return compareBytes(a.sortKey, b.sortKey) < 0;
}

// The sort has to be stable: built-in presets of one role tie in voicePresetBefore, and only
// stability keeps them in table order. Presets 3, 11, 12, 13 and 14 share the percussion role and
// so end up side by side in that order. Call it after all entries have been added, because later
// appends are not sorted in.
void sortVoicePresets(std::vector<VoicePresetEntry>& list)
{
    std::stable_sort(list.begin(), list.end(), voicePresetBefore);
}

} // namespace vesk
