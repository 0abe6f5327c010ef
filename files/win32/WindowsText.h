#pragma once
// Text at the Windows boundary: the program keeps every string, paths included, in UTF-8;
// every Windows call takes UTF-16.

#include <string>

// False when the text is not valid UTF-8.
bool Utf16FromUtf8(const std::string& text, std::wstring& out);
std::string Utf8FromUtf16(const wchar_t* text, std::size_t length);
std::string Utf8FromUtf16(const std::wstring& text);

// A path as the wide file calls take it: absolute, and with the \\?\ prefix that lifts the
// MAX_PATH limit (UNC paths as \\?\UNC\server\share\...). False for an empty or invalid path.
bool SystemPath(const std::string& utf8Path, std::wstring& out);
