#pragma once
// The program's icon in every size it is drawn in, so Qt picks the sharpest one for each use and
// scale factor instead of scaling the 32 x 32 picture.

#include <QIcon>

QIcon ProgramIcon();
