// The two built-in controller profiles and how a device name finds one.
#include "host/ControllerProfiles.h"

#include <gtest/gtest.h>

using vesk::app::ControllerProfile;
using vesk::app::findControllerProfile;
using vesk::app::launchControlXl3Profile;
using vesk::app::miniLab3Profile;

namespace
{

// One row of an expected table, in the order the braces below fill it: {2, 1, 1, 37, 3, 2, 0, 1}
// is group 2, a control change on channel 1 with number 37, kind 3, target 2, param 0, passZero 1.
// Encoding has no field here because expectControls wants 0 for every control.
struct Expected
{
    int group, isCC, channel, number, kind, target, param, passZero;
};

// Compares row by row, so the order of the controls counts as well as their content; the router
// reports a control by its index in this list. The size check comes first because the loop indexes
// both lists, and when it fails it ends only this helper, not the calling test.
void expectControls(const ControllerProfile& profile, const std::vector<Expected>& expected)
{
    ASSERT_EQ(profile.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("control " + std::to_string(i));
        const auto& c = profile.controls[i];
        const auto& e = expected[i];
        EXPECT_EQ(c.group, e.group);
        EXPECT_EQ(c.isCC, e.isCC);
        EXPECT_EQ(c.channel, e.channel);
        EXPECT_EQ(c.number, e.number);
        EXPECT_EQ(c.encoding, 0);
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.target, e.target);
        EXPECT_EQ(c.param, e.param);
        EXPECT_EQ(c.passZero, e.passZero);
        // Every control's target is its group's type.
        EXPECT_EQ(c.target, profile.groups.at(static_cast<size_t>(c.group)).type);
    }
}

} // namespace

TEST(ControllerProfiles, LaunchControlXl3Table)
{
    const auto& p = launchControlXl3Profile();
    EXPECT_EQ(p.id, "novation-launchcontrol-xl3");
    EXPECT_EQ(p.displayName, "Novation Launch Control XL 3");
    EXPECT_EQ(p.portMatch, "LCXL3");
    EXPECT_EQ(p.values, std::vector<int>{1});
    // An assertion rather than an expectation: the loop below indexes three groups and must not
    // run on fewer.
    ASSERT_EQ(p.groups.size(), 3u);
    const char* names[] = {"Encoder row 1", "Encoder row 2", "Bottom buttons"};
    const int types[] = {0, 0, 2};
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].id, g);
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].name, names[g]);
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].values, std::vector<int>{1});
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].type, types[g]);
    }

    // Encoders send control changes 13 to 20 (kind 1) and 21 to 28 (kind 2), with params 0 to 7 in
    // each row. The buttons, 37 to 44, each have a kind of their own, 3 to 6 and 8 to 11 with 7
    // left out, and are the only rows with passZero set.
    std::vector<Expected> expected = {
        {0, 1, 1, 13, 1, 0, 0, 0}, {0, 1, 1, 14, 1, 0, 1, 0},  {0, 1, 1, 15, 1, 0, 2, 0},
        {0, 1, 1, 16, 1, 0, 3, 0}, {0, 1, 1, 17, 1, 0, 4, 0},  {0, 1, 1, 18, 1, 0, 5, 0},
        {0, 1, 1, 19, 1, 0, 6, 0}, {0, 1, 1, 20, 1, 0, 7, 0},  {1, 1, 1, 21, 2, 0, 0, 0},
        {1, 1, 1, 22, 2, 0, 1, 0}, {1, 1, 1, 23, 2, 0, 2, 0},  {1, 1, 1, 24, 2, 0, 3, 0},
        {1, 1, 1, 25, 2, 0, 4, 0}, {1, 1, 1, 26, 2, 0, 5, 0},  {1, 1, 1, 27, 2, 0, 6, 0},
        {1, 1, 1, 28, 2, 0, 7, 0}, {2, 1, 1, 37, 3, 2, 0, 1},  {2, 1, 1, 38, 4, 2, 0, 1},
        {2, 1, 1, 39, 5, 2, 0, 1}, {2, 1, 1, 40, 6, 2, 0, 1},  {2, 1, 1, 41, 8, 2, 0, 1},
        {2, 1, 1, 42, 9, 2, 0, 1}, {2, 1, 1, 43, 10, 2, 0, 1}, {2, 1, 1, 44, 11, 2, 0, 1},
    };
    expectControls(p, expected);
}

TEST(ControllerProfiles, MiniLab3Table)
{
    const auto& p = miniLab3Profile();
    EXPECT_EQ(p.id, "arturia-minilab3");
    EXPECT_EQ(p.displayName, "Arturia MiniLab 3");
    EXPECT_EQ(p.portMatch, "Minilab3");
    EXPECT_EQ(p.values, (std::vector<int>{0, 1}));
    ASSERT_EQ(p.groups.size(), 4u);
    const char* names[] = {"Keyboard", "Track pads", "Encoders", "Faders"};
    const int values[] = {0, 0, 1, 1};
    const int types[] = {0, 2, 0, 0};
    for (int g = 0; g < 4; ++g)
    {
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].id, g);
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].name, names[g]);
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].values, std::vector<int>{values[g]});
        EXPECT_EQ(p.groups[static_cast<size_t>(g)].type, types[g]);
    }

    // Built in the profile's own order: pads at 0 to 15, encoders at 16 to 23, faders at 24 to 27.
    // The pads are notes 36 to 51 on channel 10, the rest control changes on channel 1.
    std::vector<Expected> expected;
    for (int k = 0; k < 16; ++k)
        expected.push_back({1, 0, 10, 36 + k, 0, 2, k, 0});
    // These numbers have gaps, so they are listed; the param is the place in the list, not an
    // offset from the number: 110 stands fifth and gives param 4.
    const int encoders[] = {86, 87, 89, 90, 110, 111, 116, 117};
    for (int k = 0; k < 8; ++k)
        expected.push_back({2, 1, 1, encoders[k], 1, 0, k, 0});
    const int faders[] = {14, 15, 30, 31};
    for (int k = 0; k < 4; ++k)
        expected.push_back({3, 1, 1, faders[k], 2, 0, k, 0});
    expectControls(p, expected);
}

TEST(ControllerProfiles, MakersBuildFreshCopiesOfTheSameTables)
{
    const auto a = vesk::app::makeMiniLab3Profile();
    EXPECT_NE(&a, &miniLab3Profile());
    EXPECT_EQ(a.controls.size(), miniLab3Profile().controls.size());
    EXPECT_EQ(vesk::app::makeLaunchControlXl3Profile().controls.size(), 24u);
}

TEST(ControllerProfiles, DeviceNameFindsTheFirstProfileWhosePortMatchItContains)
{
    const ControllerProfile* lcxl = &launchControlXl3Profile();
    const ControllerProfile* mini = &miniLab3Profile();
    // A match ignores case and may start anywhere in the name, but spaces count: "MiniLab 3" finds
    // nothing although "MINILAB3" does. An empty name finds nothing either.
    const struct
    {
        const char* name;
        const ControllerProfile* profile;
    } cases[] = {
        {"LCXL3", lcxl},
        {"Launch Control lcxl3 DAW In", lcxl},
        {"xLcXl3", lcxl},
        {"Minilab3 MIDI", mini},
        {"MINILAB3", mini},
        {"arturia minilab3 mcu", mini},
        {"MiniLab 3", nullptr},
        {"LCXL 3", nullptr},
        {"", nullptr},
        {"Some Keyboard", nullptr},
        {"LCXL3 + Minilab3", mini}, // MiniLab 3 comes first
    };
    // Compares addresses, so the search has to return the shared profile itself, not an equal
    // copy.
    for (const auto& c : cases)
        EXPECT_EQ(findControllerProfile(c.name), c.profile) << c.name;

    // The order of this list decides a name that contains both port matches, as in the last case
    // above.
    ASSERT_EQ(vesk::app::controllerProfiles().size(), 2u);
    EXPECT_EQ(vesk::app::controllerProfiles()[0], mini);
    EXPECT_EQ(vesk::app::controllerProfiles()[1], lcxl);
    EXPECT_EQ(&launchControlXl3Profile(), lcxl);
    EXPECT_EQ(findControllerProfile("minilab3"), findControllerProfile("MINILAB3"));
}
