#pragma once
// The window icon and the menu-bar logo, as paths into the Qt resources compiled into the
// program.

inline constexpr const char* kIconResource = ":/ratiobooks/ratiobooks.png";
inline constexpr const char* kLogoResource = ":/ratiobooks/logo.png";
