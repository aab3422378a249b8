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
constexpr int TONE = ParamId::Tone;
constexpr int WAVE = 16, RATIO = 16, COLOR = 16, START = 16;
constexpr int INDEX = 17, SNAP = 17, LENGTH = 17;
constexpr int DECAY = 18;
constexpr int TRANS = 19, FEED = 19, DRIVE = 19, PITCH = 19;

constexpr const char* kRoleNames[] = {"KICK",    "SNARE", "CLAP",     "HAT",  "PERC",
                                      "BASS",    "CHORD", "PLUCK",    "LEAD", "PAD",
                                      "TEXTURE", "NOISE", "AMBIENCE", "FX",   "MISC"};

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

constexpr VoicePreset kVoicePresets[] = {
    {1,
     Role::Kick,
     "TECHNO KICK",
     "Hard electronic kick for four-on-the-floor patterns",
     "Techno / industrial",
     1,
     4,
     1,
     {{WAVE, 0}, {DECAY, 260}, {TONE, 74}, {TRANS, -17}, {VEL, 124}, {GATE, 20}, {SPREAD, 0}, {OCT, 1}},
     8,
     {{"PUNCH", 1, 84, VEL},
      {"BODY", 1, 76, GATE},
      {"DECAY", 8, 260, DECAY},
      {"DRIVE", 1, 48, TONE},
      {"SUB", 1, 70, TRANS},
      {"CLICK", 1, 66, TONE},
      {"WEIGHT", 1, 74, VEL},
      {"TONE", 1, 74, TONE}},
     8},
    {2,
     Role::Kick,
     "DEEP KICK",
     "Longer low kick for dub and deep techno",
     "Dub techno / deep techno",
     1,
     2,
     3,
     {{WAVE, 0}, {DECAY, 680}, {TONE, 46}, {TRANS, -20}, {VEL, 116}, {GATE, 36}, {SPREAD, 0}, {OCT, 1}},
     8,
     {{"DEPTH", 1, 90, TRANS},
      {"ROUND", 1, 82, TONE},
      {"DECAY", 8, 680, DECAY},
      {"WEIGHT", 1, 88, VEL},
      {"SUB", 1, 94, TRANS},
      {"SOFT", 1, 74, GATE},
      {"DRIVE", 1, 30, TONE},
      {"TONE", 1, 46, TONE}},
     8},
    {3,
     Role::Perc,
     "FM PERC",
     "Metallic FM percussion for syncopated accents",
     "IDM / industrial techno",
     2,
     4,
     2,
     {{RATIO, 2}, {INDEX, 66}, {FEED, 6}, {DECAY, 180}, {TONE, 72}, {VEL, 104}, {GATE, 26}, {RNDVEL, 8}},
     8,
     {{"RATIO", 0, 2, RATIO},
      {"INDEX", 1, 66, INDEX},
      {"BITE", 1, 74, FEED},
      {"DECAY", 8, 180, DECAY},
      {"METAL", 1, 70, FEED},
      {"TONE", 1, 72, TONE},
      {"SPREAD", 1, 28, RNDVEL},
      {"LEVEL", 1, 104, VEL}},
     8},
    {4,
     Role::Bass,
     "TECHNO BASS",
     "Stable hypnotic bass for root-driven patterns",
     "Techno / acid-adjacent",
     1,
     1,
     8,
     {{WAVE, 0}, {DECAY, 520}, {TONE, 24}, {TRANS, -17}, {VEL, 110}, {GATE, 72}, {SPREAD, 0}, {OCT, 1}},
     8,
     {{"WEIGHT", 1, 82, VEL},
      {"GROWL", 1, 34, TONE},
      {"DECAY", 8, 520, DECAY},
      {"DRIVE", 1, 28, TONE},
      {"SUB", 1, 88, TRANS},
      {"TONE", 1, 24, TONE},
      {"MOTION", 1, 0, SPREAD},
      {"LEVEL", 1, 110, VEL}},
     8},
    {5,
     Role::Bass,
     "FM BASS",
     "Growling FM bass for dark melodic loops",
     "FM techno / electronica",
     2,
     8,
     9,
     {{RATIO, 1}, {INDEX, 64}, {FEED, 5}, {DECAY, 440}, {TONE, 70}, {VEL, 106}, {GATE, 58}, {SPREAD, 10}},
     8,
     {{"RATIO", 0, 1, RATIO},
      {"INDEX", 1, 64, INDEX},
      {"GROWL", 1, 76, FEED},
      {"DECAY", 8, 440, DECAY},
      {"DRIVE", 1, 24, TONE},
      {"TONE", 1, 70, TONE},
      {"MOTION", 1, 10, SPREAD},
      {"LEVEL", 1, 106, VEL}},
     8},
    {6,
     Role::Chord,
     "DUB CHORD",
     "Muted chord stab role for dub-techno pulses",
     "Dub techno / deep house",
     1,
     2,
     4,
     {{WAVE, 1}, {DECAY, 560}, {TONE, 18}, {TRANS, 0}, {VEL, 98}, {GATE, 44}, {SPREAD, 18}, {OCT, 1}},
     8,
     {{"CHORD", 1, 62, WAVE},
      {"STAB", 1, 72, GATE},
      {"TONE", 1, 18, TONE},
      {"DECAY", 8, 560, DECAY},
      {"SPACE", 1, 46, SPREAD},
      {"WIDTH", 1, 28, SPREAD},
      {"DRIVE", 1, 24, TONE},
      {"LEVEL", 1, 98, VEL}},
     8},
    {7,
     Role::Pluck,
     "BELL PLUCK",
     "Clean FM pluck for melodic electronica motifs",
     "Trance / electronica / IDM",
     2,
     7,
     10,
     {{RATIO, 3}, {INDEX, 54}, {FEED, 5}, {DECAY, 240}, {TONE, 82}, {VEL, 104}, {GATE, 28}, {SPREAD, 32}},
     8,
     {{"RATIO", 0, 7, RATIO},
      {"INDEX", 1, 54, INDEX},
      {"BRIGHT", 1, 82, TONE},
      {"DECAY", 8, 240, DECAY},
      {"STRIKE", 1, 78, VEL},
      {"TONE", 1, 82, TONE},
      {"MOTION", 1, 32, SPREAD},
      {"LEVEL", 1, 104, VEL}},
     8},
    {8,
     Role::Texture,
     "ATMOSPHERE",
     "Airy atmospheric bed for transitions",
     "Ambient / dark ambient",
     1,
     5,
     12,
     {{WAVE, 1}, {DECAY, 2800}, {TONE, 35}, {TRANS, 12}, {VEL, 74}, {GATE, 100}, {SPREAD, 24}, {OCT, 2}},
     8,
     {{"AIR", 1, 78, TRANS},
      {"DUST", 1, 34, TONE},
      {"MOTION", 1, 42, SPREAD},
      {"TONE", 1, 35, TONE},
      {"SPREAD", 1, 24, SPREAD},
      {"DECAY", 8, 2800, DECAY},
      {"SPACE", 1, 58, GATE},
      {"LEVEL", 1, 74, VEL}},
     8},
    {9,
     Role::Texture,
     "DRONE",
     "Long sustained tone for dark beds and roots",
     "Ambient / dark ambient",
     1,
     6,
     11,
     {{WAVE, 0}, {DECAY, 5000}, {TONE, 12}, {TRANS, -17}, {VEL, 90}, {GATE, 100}, {SPREAD, 0}, {OCT, 1}},
     8,
     {{"DEPTH", 1, 90, TRANS},
      {"WEIGHT", 1, 88, VEL},
      {"TONE", 1, 12, TONE},
      {"MOTION", 1, 12, SPREAD},
      {"WIDTH", 1, 18, SPREAD},
      {"HARM", 1, 24, WAVE},
      {"DECAY", 8, 5000, DECAY},
      {"LEVEL", 1, 90, VEL}},
     8},
    {10,
     Role::Texture,
     "TEXTURE SAMPLE",
     "Sample texture role for glitches, noise, and fragments",
     "IDM / experimental",
     4,
     8,
     6,
     {{START, 18}, {LENGTH, 42}, {PITCH, 0}, {DECAY, 900}, {TONE, 62}, {VEL, 96}, {GATE, 52}, {RNDTIME, 28}},
     8,
     {{"START", 1, 18, START},
      {"LENGTH", 1, 42, LENGTH},
      {"PITCH", 3, 0, PITCH},
      {"DECAY", 8, 900, DECAY},
      {"TONE", 1, 62, TONE},
      {"GLITCH", 1, 52, GATE},
      {"JITTER", 1, 28, RNDTIME},
      {"LEVEL", 1, 96, VEL}},
     8},
    {11,
     Role::Perc,
     "CLOSED HAT",
     "Short bright noise hat for tight repeating grooves",
     "Minimal / industrial techno",
     3,
     1,
     13,
     {{COLOR, 0}, {SNAP, 92}, {DRIVE, 4}, {DECAY, 48}, {TONE, 96}, {VEL, 96}, {GATE, 18}, {RNDVEL, 4}},
     8,
     {{"COLOR", 0, 0, COLOR},
      {"SNAP", 1, 92, SNAP},
      {"DECAY", 8, 48, DECAY},
      {"TONE", 1, 96, TONE},
      {"TIGHT", 1, 18, GATE},
      {"DRIVE", 1, 4, DRIVE},
      {"LEVEL", 1, 96, VEL},
      {"AIR", 1, 96, TONE}},
     8},
    {12,
     Role::Perc,
     "OPEN HAT",
     "Airy noise hat with a longer decaying tail",
     "Dub / deep techno",
     3,
     2,
     4,
     {{COLOR, 0}, {SNAP, 64}, {DRIVE, 2}, {DECAY, 380}, {TONE, 84}, {VEL, 94}, {GATE, 58}, {RNDVEL, 8}},
     8,
     {{"COLOR", 0, 0, COLOR},
      {"TAIL", 8, 380, DECAY},
      {"TONE", 1, 84, TONE},
      {"AIR", 1, 84, TONE},
      {"SNAP", 1, 64, SNAP},
      {"DRIVE", 1, 2, DRIVE},
      {"LEVEL", 1, 94, VEL},
      {"WIDTH", 1, 8, RNDVEL}},
     8},
    {13,
     Role::Perc,
     "NOISE PERC",
     "General-purpose noisy percussion hit",
     "Techno / electronica",
     3,
     4,
     7,
     {{COLOR, 1}, {SNAP, 76}, {DRIVE, 8}, {DECAY, 220}, {TONE, 72}, {VEL, 102}, {GATE, 42}, {RNDVEL, 12}},
     8,
     {{"COLOR", 0, 1, COLOR},
      {"HIT", 1, 76, SNAP},
      {"DECAY", 8, 220, DECAY},
      {"BODY", 1, 42, GATE},
      {"TONE", 1, 72, TONE},
      {"DRIVE", 1, 8, DRIVE},
      {"LEVEL", 1, 102, VEL},
      {"GRIT", 1, 8, DRIVE}},
     8},
    {14,
     Role::Perc,
     "INDUSTRIAL TICK",
     "Sharp aggressive noise click for mechanical syncopation",
     "Industrial techno / IDM",
     3,
     4,
     10,
     {{COLOR, 0}, {SNAP, 100}, {DRIVE, 16}, {DECAY, 28}, {TONE, 100}, {VEL, 110}, {GATE, 18}, {RNDVEL, 6}},
     8,
     {{"SNAP", 1, 100, SNAP},
      {"BITE", 1, 100, TONE},
      {"TONE", 1, 100, TONE},
      {"DECAY", 8, 28, DECAY},
      {"DRIVE", 1, 16, DRIVE},
      {"METAL", 1, 16, DRIVE},
      {"LEVEL", 1, 110, VEL},
      {"EDGE", 1, 100, SNAP}},
     8},
    {15,
     Role::Texture,
     "TEXTURE HIT",
     "Darker noise burst for ambient and industrial transitions",
     "Dark ambient / ambient techno",
     3,
     6,
     12,
     {{COLOR, 2}, {SNAP, 48}, {DRIVE, 6}, {DECAY, 980}, {TONE, 28}, {VEL, 86}, {GATE, 88}, {RNDVEL, 18}},
     8,
     {{"COLOR", 0, 2, COLOR},
      {"BURST", 1, 48, SNAP},
      {"TAIL", 8, 980, DECAY},
      {"TONE", 1, 28, TONE},
      {"GRIT", 1, 6, DRIVE},
      {"SPACE", 1, 88, GATE},
      {"LEVEL", 1, 86, VEL},
      {"WIDTH", 1, 18, RNDVEL}},
     8},
};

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

constexpr SoundEngine kSoundEngines[] = {
    {1,
     "OSC-1",
     {{16, 1, "WAVE", 0, 3, 0, 1, 7, {"SIN", "TRI", "SAW", "SQR"}, 4},
      {17, 1, "PAN", -100, 100, 0, 1, 1, {}, 0},
      {18, 1, "DECAY", 1, 5000, 250, 1, 8, {}, 0},
      {19, 1, "TRANS", -24, 24, 0, 1, 3, {}, 0}},
     4},
    {2,
     "FM-2OP",
     {{16, 1, "RATIO", 0, 3, 1, 1, 0, {}, 0},
      {17, 1, "INDEX", 0, 100, 35, 1, 1, {}, 0},
      {19, 1, "FEED", 0, 24, 0, 1, 1, {}, 0},
      {18, 1, "DECAY", 1, 5000, 350, 1, 8, {}, 0}},
     4},
    {3,
     "NOISE",
     {{16, 1, "COLOR", 0, 2, 0, 1, 0, {"WHITE", "PINK", "BROWN"}, 3},
      {17, 1, "SNAP", 0, 100, 80, 1, 1, {}, 0},
      {19, 1, "DRIVE", 0, 24, 0, 1, 1, {}, 0},
      {18, 1, "DECAY", 1, 5000, 90, 1, 8, {}, 0}},
     4},
    {4,
     "SAMPLE",
     {{16, 1, "START", 0, 100, 0, 1, 1, {}, 0},
      {17, 1, "LENGTH", 0, 100, 100, 1, 1, {}, 0},
      {19, 1, "PITCH", -24, 24, 0, 1, 3, {}, 0},
      {18, 1, "DECAY", 1, 5000, 250, 1, 8, {}, 0}},
     4},
};

// Row helpers: a ranged row and a row linked to a machine parameter.
constexpr GeneratorParameterRow ranged(std::uint8_t id, std::uint8_t format, std::int32_t min,
                                       std::int32_t max, std::int32_t def, std::uint8_t rowClass = 1)
{
    GeneratorParameterRow r{};
    r.id = id;
    r.format = format;
    r.min = min;
    r.max = max;
    r.defaultValue = def;
    r.step = 1;
    r.linked = false;
    r.linkedParameter = 7;
    r.rowClass = rowClass;
    return r;
}

constexpr GeneratorParameterRow linkedRow(std::uint8_t id, std::uint8_t machineParameter)
{
    GeneratorParameterRow r{};
    r.id = id;
    r.format = 0;
    r.step = 1;
    r.linked = true;
    r.linkedParameter = machineParameter;
    r.rowClass = 1;
    return r;
}

constexpr GeneratorParameterRow walkModeRow()
{
    GeneratorParameterRow r = ranged(17, 1, 0, 3, 0);
    r.labels[0] = "CONT";
    r.labels[1] = "LOOP";
    r.labels[2] = "PONG";
    r.labels[3] = "WRAP";
    r.labelCount = 4;
    return r;
}

constexpr GeneratorMode kGeneratorModes[] = {
    {1,
     1,
     {ranged(1, 0, 1, 64, 16), ranged(2, 0, 0, 64, 4), ranged(3, 0, -63, 63, 0),
      linkedRow(5, ParamId::Accent), linkedRow(6, ParamId::Repeat), linkedRow(7, ParamId::Gate),
      linkedRow(8, ParamId::Prob), ranged(4, 3, 0, 9999, 0)},
     8},
    {2,
     3,
     {ranged(9, 0, 1, 16, 8), ranged(10, 0, 0, 100, 50), ranged(11, 0, 0, 100, 0, 2),
      ranged(12, 2, 0, 1, 0, 2), ranged(3, 0, -15, 15, 0), ranged(13, 0, 1, 24, 7),
      linkedRow(8, ParamId::Prob), ranged(4, 3, 0, 9999, 0)},
     8},
    {3,
     3,
     {ranged(14, 0, 0, 24, 0), ranged(13, 0, 1, 24, 7), ranged(15, 0, 1, 12, 2), ranged(16, 0, -50, 50, 0),
      walkModeRow(), ranged(18, 0, 0, 100, 25), linkedRow(8, ParamId::Prob), ranged(4, 3, 0, 9999, 0)},
     8},
};

constexpr GeneratorLayout kGeneratorLayouts[] = {
    {1,
     "EUCLID",
     {{0, "STEPS", "STEPS", 0},
      {1, "PULSES", "PULSES", 0},
      {2, "ROTATE", "ROT", 0},
      {3, "ACCENT", "ACCENT", 0},
      {4, "REPEAT", "REPEAT", 0},
      {5, "GATE", "GATE", 1},
      {6, "PROB", "PROB", 1},
      {7, "SEED", "SEED", 0}},
     8},
    {2,
     "TURING",
     {{0, "LENGTH", "LENGTH", 0},
      {1, "DENSITY", "DENS", 1},
      {2, "MUTATE", "MUTATE", 1},
      {3, "LOCK", "LOCK", 0},
      {4, "ROTATE", "ROT", 0},
      {5, "RANGE", "RANGE", 0},
      {6, "PROB", "PROB", 1},
      {7, "SEED", "SEED", 0}},
     8},
    {3,
     "WALK",
     {{0, "START", "START", 0},
      {1, "RANGE", "RANGE", 0},
      {2, "STEP", "STEP", 0},
      {3, "BIAS", "BIAS", 1},
      {4, "MODE", "MODE", 0},
      {5, "RETURN", "RETURN", 1},
      {6, "PROB", "PROB", 1},
      {7, "SEED", "SEED", 0}},
     8},
};

template <typename Row>
const Row* findById(std::span<const Row> rows, int id) noexcept
{
    const auto key = static_cast<std::uint8_t>(id);
    if (key == 0)
        return nullptr;
    for (const auto& r : rows)
        if (r.id == key)
            return &r;
    return nullptr;
}

// Byte-wise comparison, a shorter prefix first.
int compareBytes(const std::string& a, const std::string& b) noexcept
{
    return std::string_view(a).compare(std::string_view(b));
}

} // namespace

const char* roleName(int role) noexcept
{
    const auto r = static_cast<std::uint8_t>(role);
    if (r < 1 || r > kRoleCount)
        return "";
    return kRoleNames[r - 1];
}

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

const char* genreName(int id) noexcept
{
    const Genre* g = findGenre(id);
    return g ? g->name : "";
}

const PatternTemplate* findPatternTemplate(int id) noexcept
{
    return findById(patternTemplates(), id);
}
const VoicePreset* findVoicePreset(int id) noexcept
{
    return findById(voicePresets(), id);
}
const SoundEngine* findSoundEngine(int id) noexcept
{
    return findById(soundEngines(), id);
}
const GeneratorMode* findGeneratorMode(int id) noexcept
{
    return findById(generatorModes(), id);
}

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

const SequencerParameter* findSoundEngineParameter(int soundEngine, int id) noexcept
{
    const SoundEngine* engine = findSoundEngine(soundEngine);
    if (!engine)
        return nullptr;
    for (int i = 0; i < engine->parameterCount; ++i)
        if (engine->parameters[i].id == id)
            return &engine->parameters[i];
    return nullptr;
}

void buildVoicePresets(std::vector<VoicePresetEntry>& list)
{
    for (const auto& p : kVoicePresets)
    {
        VoicePresetEntry e;
        e.kind = 0;
        e.role = p.role;
        e.presetId = p.id;
        e.roleName = roleName(p.role);
        e.name = p.name;
        e.genreName = genreName(p.genre);
        list.push_back(std::move(e));
    }
}

bool voicePresetBefore(const VoicePresetEntry& a, const VoicePresetEntry& b) noexcept
{
    const int roleA = a.role == 0 ? 255 : a.role;
    const int roleB = b.role == 0 ? 255 : b.role;
    if (roleA != roleB)
        return roleA < roleB;
    if (a.kind != b.kind)
        return a.kind == 0;
    if (a.kind == 1)
    {
        const int byName = compareBytes(a.name, b.name);
        if (byName != 0)
            return byName < 0;
    }
    return compareBytes(a.sortKey, b.sortKey) < 0;
}

void sortVoicePresets(std::vector<VoicePresetEntry>& list)
{
    std::stable_sort(list.begin(), list.end(), voicePresetBefore);
}

} // namespace vesk
