#pragma once
// The window icon and the menu-bar logo, as paths into the Qt resources compiled into the
// program.

// The program's own 32 x 32 icon, then the same drawing in other sizes.
inline constexpr const char* kIconResource = ":/ratiobooks/ratiobooks.png";
inline constexpr const char* kIconResources[] = {
    kIconResource,
    ":/ratiobooks/icons/ratiobooks-16.png",
    ":/ratiobooks/icons/ratiobooks-48.png",
    ":/ratiobooks/icons/ratiobooks-64.png",
    ":/ratiobooks/icons/ratiobooks-128.png",
    ":/ratiobooks/icons/ratiobooks-256.png",
};
// The logo; beside it logo@2x.png and logo@3x.png, the same picture twice and three times the
// size (drawn by render-logo.sh).
inline constexpr const char* kLogoResource = ":/ratiobooks/logo.png";
