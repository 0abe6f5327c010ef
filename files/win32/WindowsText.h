#pragma once
// Text at the Windows boundary: the program keeps every string, paths included, in UTF-8;
// every Windows call takes UTF-16.

#include <string>
#include <string_view>

// The one conversion to UTF-16. False (and `out` empty) when the text is not valid UTF-8.
bool Utf16FromUtf8(std::string_view text, std::wstring& out);
// The same for a text the program made itself (a title, a box's text, a path it was given by
// the system), which is valid UTF-8; empty for one that is not.
inline std::wstring Widen(std::string_view text) {
    std::wstring out;
    Utf16FromUtf8(text, out);
    return out;
}
std::string Utf8FromUtf16(std::wstring_view text);

// A path as the wide file calls take it: absolute, and with the \\?\ prefix that lifts the
// MAX_PATH limit (UNC paths as \\?\UNC\server\share\...). False for an empty or invalid path.
bool SystemPath(const std::string& utf8Path, std::wstring& out);
