#include "WindowPlacement.h"

#include <algorithm>

namespace {

// One axis: centred on [overStart, overStart + overLength), then pulled back inside
// [start, start + length), its start edge winning when the window is the larger.
int Placed(int start, int length, int overStart, int overLength, int size) {
    const int centred = overStart + (overLength - size) / 2;
    return std::max(start, std::min(centred, start + length - size));
}

} // namespace

ScreenPoint CentredTopLeft(const ScreenRect& area, int width, int height,
                           const std::optional<ScreenRect>& over) {
    const ScreenRect& around = over ? *over : area;
    return {Placed(area.left, area.width, around.left, around.width, width),
            Placed(area.top, area.height, around.top, around.height, height)};
}
