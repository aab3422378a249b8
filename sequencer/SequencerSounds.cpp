/*
 * Holds the tables that alter a sound or a pattern, and the lookups into them. genreVoicing scans
 * one table for a row matching preset and genre and returns either its override or the value
 * passed in. The template and variant functions check one-based ids, pick a fixed row and convert
 * it through toChanges into a PatternChanges list for the caller to apply. A variant list holds
 * just its own changes, so the template has to be fetched separately. The tables are constexpr and
 * nothing is stored between calls.
 */
#include "sequencer/SequencerSounds.h"

#include "sequencer/SequencerCatalog.h"

#include <initializer_list>

namespace vesk
{
namespace
{

// Short names that keep the tables readable. WAVE, PAN and TRANS are the general slots Voice0,
// Voice1 and Voice3, so an entry for one of them overrides whatever the caller keeps under that
// slot's id.
constexpr int VEL = ParamId::Vel, GATE = ParamId::Gate, SPREAD = ParamId::Spread, TONE = ParamId::Tone,
              WAVE = ParamId::Voice0, PAN = ParamId::Voice1, DECAY = ParamId::Decay, TRANS = ParamId::Voice3;
constexpr int PULSES = ParamId::Pulses, ROT = ParamId::Rot, DIV = ParamId::Div, PROB = ParamId::Prob,
              REPEAT = ParamId::Repeat;

// One set of parameter overrides shared by a preset and several genres. Only the first count pairs
// of values, each an id and its value, are real; the rest are zero-filled.
struct Voicing
{
    std::uint8_t preset;
    std::uint16_t genres; // bit g
    std::int16_t values[8][2];
    int count;
};

// Packs genre numbers into a mask with one bit each: G({2, 5}) gives 4 + 32 = 36. Numbers must lie
// in 0 to 15, since a higher bit is lost in the 16-bit cast.
constexpr std::uint16_t G(std::initializer_list<int> genres)
{
    std::uint16_t mask = 0;
    for (int g : genres)
        mask = static_cast<std::uint16_t>(mask | (1u << g));
    return mask;
}

// No genre appears twice under the same preset, so the order of rows does not affect the result;
// keep it so, because genreVoicing stops at the first match. The last number must equal the pairs
// written before it, which the compiler does not check. It does reject a value too large for 16
// bits.
constexpr Voicing kVoicing[] = {
    {1, G({1}), {{VEL, 118}, {GATE, 18}, {TONE, 62}, {DECAY, 210}}, 4},
    {1, G({2, 5}), {{VEL, 118}, {TONE, 54}, {DECAY, 340}, {TRANS, -18}}, 4},
    {1, G({3}), {{VEL, 116}, {GATE, 28}, {TONE, 48}, {DECAY, 380}, {TRANS, -19}}, 5},
    {1, G({7, 8, 9}), {{TONE, 68}, {DECAY, 240}, {TRANS, -16}}, 3},
    {2, G({1, 7, 8, 9}), {{VEL, 118}, {TONE, 52}, {DECAY, 520}}, 3},
    {2, G({3, 6}), {{VEL, 110}, {TONE, 34}, {DECAY, 820}, {TRANS, -21}}, 4},
    {2, G({5}), {{TONE, 38}, {DECAY, 760}}, 2},
    {4, G({2, 3}), {{GATE, 82}, {TONE, 20}, {DECAY, 680}, {TRANS, -19}}, 4},
    {4, G({4}), {{VEL, 118}, {TONE, 42}, {DECAY, 360}}, 3},
    {4, G({5, 7, 8, 9}), {{SPREAD, 8}, {TONE, 30}, {DECAY, 580}}, 3},
    {5, G({1, 3}), {{TONE, 54}, {PAN, 48}, {DECAY, 520}, {TRANS, 2}}, 4},
    {5, G({4, 6}), {{TONE, 78}, {PAN, 82}, {DECAY, 360}, {TRANS, 12}}, 4},
    {5, G({5, 7, 9}), {{SPREAD, 18}, {PAN, 58}, {DECAY, 620}, {TRANS, 4}}, 4},
    {6, G({3}), {{VEL, 94}, {TONE, 24}, {DECAY, 720}}, 3},
    {6, G({5}), {{VEL, 86}, {GATE, 74}, {SPREAD, 32}, {TONE, 30}, {DECAY, 2600}}, 5},
    {6, G({6}), {{VEL, 80}, {TONE, 12}, {DECAY, 2100}, {TRANS, -12}}, 4},
    {6, G({7, 8}), {{SPREAD, 24}, {TONE, 42}, {DECAY, 430}}, 3},
    {7, G({3, 5}), {{VEL, 96}, {TONE, 66}, {PAN, 44}, {DECAY, 360}}, 4},
    {7, G({6}), {{TONE, 48}, {PAN, 40}, {DECAY, 680}, {TRANS, 8}}, 4},
    {7, G({8}), {{VEL, 116}, {SPREAD, 44}, {TONE, 92}, {PAN, 100}, {DECAY, 220}, {TRANS, 24}}, 6},
    {7, G({9}), {{SPREAD, 38}, {TONE, 88}, {PAN, 62}, {DECAY, 300}}, 4},
    {8, G({1, 2, 3, 4, 7, 9}), {{SPREAD, 30}, {TONE, 42}, {DECAY, 2200}}, 3},
    {8, G({6}), {{VEL, 68}, {SPREAD, 14}, {TONE, 14}, {DECAY, 4400}, {TRANS, -12}}, 5},
    {8, G({8}), {{SPREAD, 44}, {TONE, 58}, {WAVE, 2}, {DECAY, 1800}, {TRANS, 7}}, 5},
    {9, G({2, 3, 5}), {{SPREAD, 10}, {TONE, 20}, {TRANS, -12}}, 3},
    {9, G({4, 8}), {{VEL, 84}, {TONE, 34}, {WAVE, 1}, {DECAY, 3600}}, 4},
    {9, G({7}), {{SPREAD, 18}, {TONE, 28}, {TRANS, -5}}, 3},
    {11, G({2, 3}), {{TONE, 82}, {PAN, 78}, {DECAY, 70}}, 3},
    {11, G({4}), {{TONE, 100}, {PAN, 100}, {DECAY, 38}, {TRANS, 10}}, 4},
    {11, G({8}), {{TONE, 94}, {PAN, 90}, {DECAY, 52}}, 3},
    {12, G({2, 3}), {{TONE, 76}, {PAN, 58}, {DECAY, 460}}, 3},
    {12, G({4}), {{TONE, 92}, {DECAY, 260}, {TRANS, 8}}, 3},
    {12, G({5}), {{VEL, 92}, {TONE, 68}, {DECAY, 820}}, 3},
    {13, G({4, 8}), {{TONE, 84}, {PAN, 88}, {DECAY, 150}, {TRANS, 12}}, 4},
    {13, G({5, 6}), {{TONE, 44}, {WAVE, 1}, {PAN, 42}, {DECAY, 520}}, 4},
    {14, G({1}), {{TONE, 92}, {DECAY, 34}, {TRANS, 10}}, 3},
    {14, G({8}), {{TONE, 100}, {WAVE, 0}, {PAN, 100}, {DECAY, 24}, {TRANS, 18}}, 5},
    {15, G({4, 8}), {{TONE, 54}, {WAVE, 1}, {PAN, 70}, {DECAY, 760}, {TRANS, 14}}, 5},
    {15, G({5}), {{VEL, 82}, {TONE, 36}, {WAVE, 1}, {DECAY, 1200}}, 4},
};

// Compact change lists: P(id, value), ON(step, velocity), OFF(step).
struct C
{
    // Holds a PatternChange::Kind as a plain byte; toChanges casts it back.
    std::uint8_t kind;
    std::uint8_t target;
    std::int16_t value;
};
// The casts narrow silently, so an id above 255 or a value outside 16 bits would be stored wrongly
// without a compile error.
constexpr C P(int id, int v)
{
    return {PatternChange::Parameter, static_cast<std::uint8_t>(id), static_cast<std::int16_t>(v)};
}
constexpr C ON(int s, int v)
{
    return {PatternChange::StepOn, static_cast<std::uint8_t>(s), static_cast<std::int16_t>(v)};
}
constexpr C OFF(int s)
{
    return {PatternChange::StepOff, static_cast<std::uint8_t>(s), 0};
}

// Eighteen items is exactly what the longest row needs: the last step template switches on 16
// steps and sets two parameters. The count must match the items written, because a smaller one
// drops the tail and a larger one adds zeroed entries.
struct Row
{
    C items[18];
    int count;
};

// Copies the first count items in table order. It appends at out.count, so it relies on a new
// PatternChanges starting at zero, and that type must have room for all 18 items.
PatternChanges toChanges(const Row& row) noexcept
{
    PatternChanges out;
    for (int i = 0; i < row.count && i < 18; ++i)
    {
        out.items[out.count].kind = static_cast<PatternChange::Kind>(row.items[i].kind);
        out.items[out.count].target = row.items[i].target;
        out.items[out.count].value = row.items[i].value;
        ++out.count;
    }
    return out;
}

// Row n - 1 belongs to template n. Each row sets the same five parameters, so a template replaces
// all of them whatever was there before.
constexpr Row kEuclidTemplates[13] = {
    {{P(PULSES, 4), P(ROT, 0), P(DIV, 4), P(PROB, 100), P(GATE, 45)}, 5},
    {{P(PULSES, 5), P(ROT, 3), P(DIV, 4), P(PROB, 92), P(GATE, 32)}, 5},
    {{P(PULSES, 2), P(ROT, 0), P(DIV, 3), P(PROB, 100), P(GATE, 62)}, 5},
    {{P(PULSES, 4), P(ROT, 2), P(DIV, 4), P(PROB, 100), P(GATE, 58)}, 5},
    {{P(PULSES, 3), P(ROT, 3), P(DIV, 4), P(PROB, 78), P(GATE, 74)}, 5},
    {{P(PULSES, 3), P(ROT, 0), P(DIV, 3), P(PROB, 88), P(GATE, 80)}, 5},
    {{P(PULSES, 5), P(ROT, 5), P(DIV, 4), P(PROB, 94), P(GATE, 52)}, 5},
    {{P(PULSES, 8), P(ROT, 0), P(DIV, 4), P(PROB, 100), P(GATE, 68)}, 5},
    {{P(PULSES, 7), P(ROT, 1), P(DIV, 4), P(PROB, 96), P(GATE, 42)}, 5},
    {{P(PULSES, 4), P(ROT, 6), P(DIV, 4), P(PROB, 84), P(GATE, 38)}, 5},
    {{P(PULSES, 1), P(ROT, 0), P(DIV, 2), P(PROB, 100), P(GATE, 100)}, 5},
    {{P(PULSES, 2), P(ROT, 4), P(DIV, 2), P(PROB, 86), P(GATE, 100)}, 5},
    {{P(PULSES, 16), P(ROT, 0), P(DIV, 4), P(PROB, 100), P(GATE, 18)}, 5},
};

// The same 13 templates written as explicit steps. PULSES equals the number of ON entries in each
// row and matches the Euclid row of the same template, so change them together. DIV is left out
// where the Euclid row has 4, and PROB where it has 100; the first row leaves out GATE as well.
constexpr Row kStepTemplates[13] = {
    {{ON(0, 118), ON(4, 112), ON(8, 118), ON(12, 112), P(PULSES, 4)}, 5},
    {{ON(0, 118), ON(3, 84), ON(7, 102), ON(10, 76), ON(14, 108), P(PULSES, 5), P(PROB, 92), P(GATE, 32)}, 8},
    {{ON(0, 118), ON(8, 112), P(PULSES, 2), P(DIV, 3), P(GATE, 62)}, 5},
    {{ON(2, 96), ON(6, 92), ON(10, 96), ON(14, 92), P(PULSES, 4), P(GATE, 58)}, 6},
    {{ON(3, 96), ON(10, 84), ON(14, 72), P(PULSES, 3), P(PROB, 78), P(GATE, 74)}, 6},
    {{ON(0, 100), ON(6, 86), ON(12, 94), P(PULSES, 3), P(DIV, 3), P(PROB, 88), P(GATE, 80)}, 7},
    {{ON(1, 88), ON(4, 96), ON(7, 90), ON(11, 100), ON(14, 86), P(PULSES, 5), P(PROB, 94), P(GATE, 52)}, 8},
    {{ON(0, 104), ON(2, 88), ON(4, 104), ON(6, 88), ON(8, 104), ON(10, 88), ON(12, 104), ON(14, 88),
      P(PULSES, 8), P(GATE, 68)},
     10},
    {{ON(0, 104), ON(2, 88), ON(5, 100), ON(7, 82), ON(9, 104), ON(12, 92), ON(14, 86), P(PULSES, 7),
      P(PROB, 96), P(GATE, 42)},
     10},
    {{ON(2, 92), ON(6, 78), ON(11, 96), ON(15, 72), P(PULSES, 4), P(PROB, 84), P(GATE, 38)}, 7},
    {{ON(0, 104), P(PULSES, 1), P(DIV, 2), P(GATE, 100)}, 4},
    {{ON(0, 86), ON(8, 76), P(PULSES, 2), P(DIV, 2), P(PROB, 86), P(GATE, 100)}, 6},
    {{ON(0, 104), ON(1, 88), ON(2, 88), ON(3, 88), ON(4, 104), ON(5, 88), ON(6, 88), ON(7, 88), ON(8, 104),
      ON(9, 88), ON(10, 88), ON(11, 88), ON(12, 104), ON(13, 88), ON(14, 88), ON(15, 88), P(PULSES, 16),
      P(GATE, 18)},
     18},
};

// Four alternatives for each template, listing only what changes. Rows 6 and 7 give GATE and PROB
// in all four columns, while the other rows name a parameter only where the variant needs it.
constexpr Row kEuclidVariants[13][4] = {
    {{{P(GATE, 38)}, 1}, {{P(GATE, 52)}, 1}, {{P(PROB, 96)}, 1}, {{P(REPEAT, 2)}, 1}},
    {{{P(ROT, 4)}, 1}, {{P(PULSES, 6), P(GATE, 40)}, 2}, {{P(ROT, 6)}, 1}, {{P(PROB, 86)}, 1}},
    {{{P(ROT, 4)}, 1}, {{P(PULSES, 3), P(GATE, 74)}, 2}, {{P(ROT, 8)}, 1}, {{P(PROB, 86)}, 1}},
    {{{P(ROT, 3)}, 1}, {{P(ROT, 1), P(GATE, 66)}, 2}, {{P(PULSES, 5)}, 1}, {{P(PROB, 88)}, 1}},
    {{{P(ROT, 5)}, 1}, {{P(PULSES, 4), P(GATE, 82)}, 2}, {{P(ROT, 1)}, 1}, {{P(PROB, 70)}, 1}},
    {{{P(PULSES, 2), P(ROT, 4), P(GATE, 62), P(PROB, 100)}, 4},
     {{P(GATE, 74), P(PROB, 100)}, 2},
     {{P(PULSES, 2), P(ROT, 8), P(GATE, 62), P(PROB, 100)}, 4},
     {{P(PULSES, 2), P(GATE, 62), P(PROB, 86)}, 3}},
    {{{P(ROT, 4), P(GATE, 32), P(PROB, 92)}, 3},
     {{P(PULSES, 6), P(ROT, 3), P(GATE, 40), P(PROB, 92)}, 4},
     {{P(ROT, 6), P(GATE, 32), P(PROB, 92)}, 3},
     {{P(ROT, 3), P(GATE, 32), P(PROB, 86)}, 3}},
    {{{P(ROT, 1)}, 1}, {{P(ROT, 2), P(GATE, 76)}, 2}, {{P(PULSES, 7)}, 1}, {{P(PROB, 94)}, 1}},
    {{{P(ROT, 2)}, 1}, {{P(PULSES, 8), P(GATE, 36)}, 2}, {{P(ROT, 3)}, 1}, {{P(PROB, 90)}, 1}},
    {{{P(ROT, 7)}, 1}, {{P(PULSES, 5), P(GATE, 44)}, 2}, {{P(ROT, 4)}, 1}, {{P(PROB, 76)}, 1}},
    {{{P(ROT, 4)}, 1}, {{P(ROT, 8)}, 1}, {{P(PULSES, 2)}, 1}, {{P(PROB, 92)}, 1}},
    {{{P(ROT, 6)}, 1}, {{P(PULSES, 3)}, 1}, {{P(ROT, 2)}, 1}, {{P(PROB, 78)}, 1}},
    {{{P(ROT, 1)}, 1}, {{P(ROT, 2), P(GATE, 24)}, 2}, {{P(PULSES, 15)}, 1}, {{P(REPEAT, 2), P(PROB, 92)}, 2}},
};

// Shared by step templates 2, 7, 8 and 9, so an edit here reaches all four. Step 14 is on in each
// of them, which lets the third entry move that hit one step earlier by setting 13 and clearing
// 14.
constexpr Row kSeven[4] = {
    {{ON(15, 62)}, 1}, {{ON(3, 70)}, 1}, {{ON(13, 76), OFF(14)}, 2}, {{P(PROB, 88)}, 1}};
// Shared by step templates 5, 10 and 12.
constexpr Row kTen[4] = {
    {{ON(15, 64)}, 1}, {{P(GATE, 82), ON(5, 70)}, 2}, {{P(PROB, 72)}, 1}, {{ON(1, 58)}, 1}};
// Used by step template 6 alone. Its third entry is empty on purpose of the data: variant 3 adds
// no changes.
constexpr Row kSix[4] = {{{ON(12, 72)}, 1}, {{ON(6, 70)}, 1}, {{}, 0}, {{ON(14, 58)}, 1}};

// The rows for templates 1 and 11 raise PULSES along with the steps they add. Template 1 has four
// steps on; its second variant adds 3 and 11 and so sets PULSES to 6. The other rows leave PULSES
// alone.
constexpr Row kStepVariants[13][4] = {
    {{{P(PULSES, 5), ON(14, 58)}, 2},
     {{P(PULSES, 6), ON(3, 52), ON(11, 52)}, 3},
     {{P(PROB, 96)}, 1},
     {{P(PULSES, 5), P(REPEAT, 2), ON(15, 50)}, 3}},
    {kSeven[0], kSeven[1], kSeven[2], kSeven[3]},
    {{{ON(12, 72)}, 1}, {{ON(6, 70)}, 1}, {{P(PROB, 88)}, 1}, {{ON(14, 58)}, 1}},
    {{{P(PROB, 92), ON(15, 68)}, 2},
     {{OFF(6), ON(7, 84)}, 2},
     {{P(GATE, 66), ON(3, 76)}, 2},
     {{P(PROB, 88), ON(11, 72)}, 2}},
    {kTen[0], kTen[1], kTen[2], kTen[3]},
    {kSix[0], kSix[1], kSix[2], kSix[3]},
    {kSeven[0], kSeven[1], kSeven[2], kSeven[3]},
    {kSeven[0], kSeven[1], kSeven[2], kSeven[3]},
    {kSeven[0], kSeven[1], kSeven[2], kSeven[3]},
    {kTen[0], kTen[1], kTen[2], kTen[3]},
    {{{P(PULSES, 2), P(PROB, 92), ON(8, 62)}, 3},
     {{P(PULSES, 2), ON(12, 54)}, 2},
     {{P(PROB, 86)}, 1},
     {{P(PULSES, 2), ON(4, 48)}, 2}},
    {kTen[0], kTen[1], kTen[2], kTen[3]},
    {{{}, 0}, {{P(GATE, 24)}, 1}, {{P(PROB, 92)}, 1}, {{P(REPEAT, 2)}, 1}},
};

// Template ids count from 1, and the upper limit must equal the first dimension of the four
// template and variant tables. Callers test this before subtracting 1, which keeps 0 from indexing
// in front of a table.
bool validTemplateId(int t) noexcept
{
    return t >= 1 && t <= 13;
}

} // namespace

// Returns the override for one parameter, or value unchanged when no row fits or the row does not
// name the id. For preset 1 and genre 5, DECAY gives 340 while GATE returns what was passed in. It
// does not ask genreValidFor whether the pair is allowed.
std::int32_t genreVoicing(int preset, int genre, int id, std::int32_t value) noexcept
{
    // The mask has 16 bits, and shifting by a negative number or by the full width of the type is
    // undefined, so the range is tested before the shift below.
    if (genre < 0 || genre > 15)
        return value;
    for (const Voicing& v : kVoicing)
    {
        if (v.preset != preset || (v.genres & (1u << genre)) == 0)
            continue;
        // Must stop at count: the unused pairs are zeros and would otherwise match id 0 and return
        // 0. A listed zero, such as WAVE for preset 14 and genre 8, is a real override.
        for (int i = 0; i < v.count; ++i)
            if (v.values[i][0] == id)
                return v.values[i][1];
        return value;
    }
    return value;
}

// Preset 0 and genre 0 go only with each other, so (0, 0) passes while (3, 0) and (0, 3) fail.
// Other pairs pass only if presetGenres lists them.
bool genreValidFor(int preset, int genre) noexcept
{
    if (preset == 0)
        return genre == 0;
    if (genre == 0)
        return false;
    for (const auto& pair : presetGenres())
        if (pair.voicePreset == preset && pair.genre == genre)
            return true;
    return false;
}

// Follows the same zero rule as genreValidFor, then searches presetTemplates. It does not test the
// id against the 13 table rows; validTemplateId does that when the template is fetched.
bool templateValidFor(int preset, int templateId) noexcept
{
    if (preset == 0)
        return templateId == 0;
    if (templateId == 0)
        return false;
    for (const auto& pair : presetTemplates())
        if (pair.voicePreset == preset && pair.patternTemplate == templateId)
            return true;
    return false;
}

// Id 0 or one past 13 gives an empty list rather than an error, so applying the result changes
// nothing.
PatternChanges euclidTemplate(int templateId) noexcept
{
    return validTemplateId(templateId) ? toChanges(kEuclidTemplates[templateId - 1]) : PatternChanges{};
}

PatternChanges stepTemplate(int templateId) noexcept
{
    return validTemplateId(templateId) ? toChanges(kStepTemplates[templateId - 1]) : PatternChanges{};
}

// An empty result can mean a bad id or variant 0, which stands for the plain template here because
// it yields no changes.
PatternChanges euclidVariant(int templateId, int variant) noexcept
{
    if (!validTemplateId(templateId) || variant < 1 || variant > 15)
        return PatternChanges{};
    // Fifteen variant numbers share four columns, so 1, 5, 9 and 13 give the same list. Template 6
    // with variant 7 reads row 5, column 2: PULSES 2, ROT 8, GATE 62, PROB 100.
    return toChanges(kEuclidVariants[templateId - 1][(variant - 1) % 4]);
}

// Some valid inputs also give an empty list, such as template 6 with variant 3 or template 13 with
// variant 1, so emptiness does not prove that the arguments were out of range.
PatternChanges stepVariant(int templateId, int variant) noexcept
{
    if (!validTemplateId(templateId) || variant < 1 || variant > 15)
        return PatternChanges{};
    return toChanges(kStepVariants[templateId - 1][(variant - 1) % 4]);
}

} // namespace vesk
