#include "WindowsText.h"

#include <algorithm>
#include <climits>
#include <windows.h>

bool Utf16FromUtf8(std::string_view text, std::wstring& out) {
    out.clear();
    if (text.empty())
        return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    const int length = static_cast<int>(text.size());
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    out.resize(static_cast<std::size_t>(needed));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(),
                              needed) == needed)
        return true;
    out.clear();
    return false;
}

std::string Utf8FromUtf16(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int wideLength = static_cast<int>(text.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideLength, out.data(), needed, nullptr,
                          nullptr);
    return out;
}

bool SystemPath(const std::string& utf8Path, std::wstring& out) {
    std::wstring wide;
    if (utf8Path.empty() || !Utf16FromUtf8(utf8Path, wide) ||
        wide.find(L'\0') != std::wstring::npos)
        return false;
    // The long-path prefix, in either spelling of its separators ("\\?\" or "//?/"): the
    // path is taken as it stands, but for its separators, which the prefix leaves to us.
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (wide.size() >= 4 && isSeparator(wide[0]) && isSeparator(wide[1]) && wide[2] == L'?' &&
        isSeparator(wide[3])) {
        out = wide;
        std::replace(out.begin(), out.end(), L'/', L'\\');
        return true;
    }
    // The prefix turns off the system's own clean-up of the path, so do it first: separators,
    // "." and "..", the current folder and drive.
    DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return false;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return false;
    full.resize(length);
    if (full.rfind(L"\\\\.\\", 0) == 0)
        out = full; // a device (NUL, COM1, ...): no prefix; the file layer refuses it anyway
    else if (full.rfind(L"\\\\", 0) == 0)
        out = L"\\\\?\\UNC\\" + full.substr(2);
    else
        out = L"\\\\?\\" + full;
    return true;
}
