#pragma once
// Where a window goes that sits in the middle of something: a dialog on its screen, a box over
// the main window. Both front ends place theirs by this one rule, in their own pixels.

#include <optional>

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The top-left corner that puts a window of `width` x `height` in the middle of `over` (of
// `area` itself when not given), moved as little as needed to keep it inside `area`; a window
// larger than the area starts at the area's top-left corner.
ScreenPoint CentredTopLeft(const ScreenRect& area, int width, int height,
                           const std::optional<ScreenRect>& over = std::nullopt);
