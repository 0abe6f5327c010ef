/*
 * Checks where a window's top-left corner goes: centred on a screen area, or over another window
 * if one is given, then held inside the area. Each row of the table passes through
 * CentredTopLeft() in the one parameterised test, and CaseName supplies the test's name.
 */
#include "WindowPlacement.h"

#include "CaseName.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Rectangles are left, top, width, height: on {1024, 0, 800, 600} a width of 600 gives 1024 + (800
// - 600) / 2 = 1124.
struct PlacementCase {
    const char* name;
    ScreenRect area;
    int width;
    int height;
    // Left empty, the window is centred on the area itself.
    std::optional<ScreenRect> over;
    ScreenPoint expected;
};

class CentredTopLeftTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(CentredTopLeftTest, InTheMiddleAndInsideTheArea) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(CentredTopLeft(c.area, c.width, c.height, c.over), c.expected);
}

// The owner at the edge gives 900 + (200 - 300) / 2 = 850, limited to 1024 - 300 = 724. A window
// wider than the area would start at -30, and the left edge wins: 0.
INSTANTIATE_TEST_SUITE_P(
    Screens, CentredTopLeftTest,
    ::testing::Values(
        PlacementCase{"Centred", {0, 0, 1024, 768}, 624, 412, {}, {200, 178}},
        PlacementCase{"OddSizesTruncate", {0, 0, 1024, 738}, 461, 361, {}, {281, 188}},
        PlacementCase{"SmallScreen", {0, 0, 640, 480}, 624, 412, {}, {8, 34}},
        PlacementCase{"NoSize", {0, 0, 1024, 768}, 0, 0, {}, {512, 384}},
        PlacementCase{"SecondScreen", {1024, 0, 800, 600}, 600, 400, {}, {1124, 100}},
        // Larger than the area: its top-left corner stays on it.
        PlacementCase{"LargerThanTheArea", {0, 0, 640, 480}, 700, 500, {}, {0, 0}},
        PlacementCase{"WiderThanTheArea", {0, 0, 640, 480}, 700, 300, {}, {0, 90}},
        PlacementCase{"LargerOnAMovedArea", {1024, 100, 320, 240}, 624, 412, {}, {1024, 100}},
        // Over a window: in its middle, pulled back where it would leave the area.
        PlacementCase{"OverTheOwner",
                      {0, 0, 1024, 768},
                      200,
                      100,
                      ScreenRect{100, 100, 400, 300},
                      {200, 200}},
        PlacementCase{"OverAnOwnerAtTheEdge",
                      {0, 0, 1024, 768},
                      300,
                      200,
                      ScreenRect{900, 700, 200, 100},
                      {724, 568}},
        PlacementCase{"OverAnOwnerOffTheTop",
                      {0, 0, 1024, 768},
                      300,
                      200,
                      ScreenRect{-200, -150, 200, 100},
                      {0, 0}}),
    CaseName{});

} // namespace
