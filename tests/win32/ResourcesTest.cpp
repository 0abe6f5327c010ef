// What ratiobooks.exe carries besides its code: icon, logo, About box, version and manifest, and
// the common controls 6 that the manifest asks for.

#include "ResourceIds.h"
#include "TransparentBitmap.h"
#include "Version.h"
#include "WindowFixture.h"
#include "WindowsText.h"

#include <commctrl.h>
#include <cwctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Looks in the running program itself, so the test executable must carry the resources. A missing
// one gives an empty string, which makes the searches in it fail without a crash.
std::string ResourceText(LPCWSTR type, int id) {
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (found == nullptr)
        return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
    // Resource data need not end with a null, so the length comes from the resource.
    return std::string(bytes, SizeofResource(module, found));
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under one suite name. Only
// the test that needs a window pays for the fixture.
class ResourcesWindowTest : public WindowTest {};

} // namespace

TEST(Resources, IconLogoAndAboutBoxAreThere) {
    HINSTANCE module = GetModuleHandleW(nullptr);
    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(IDR_MAINFRAME));
    EXPECT_NE(icon, nullptr);
    CTransparentBitmap logo;
    ASSERT_TRUE(logo.Load(module, IDB_LOGO));
    EXPECT_EQ(logo.Width(), 240);
    EXPECT_EQ(logo.Height(), 18);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(IDD_ABOUTBOX), RT_DIALOG), nullptr);
}

TEST(Resources, ManifestAsksForCommonControls6PerMonitorDpiAndLongPaths) {
    const std::string manifest = ResourceText(RT_MANIFEST, RATIOBOOKS_MANIFEST_ID);
    // Plain substring searches, so the spacing and order of the attributes count. "<longPathAware"
    // is left open so that an xmlns attribute may follow.
    for (const char* wanted : {"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               "PerMonitorV2", "<longPathAware", "asInvoker"})
        EXPECT_NE(manifest.find(wanted), std::string::npos) << wanted;
}

TEST_F(ResourcesWindowTest, TheReportIsACommonControls6ListView) {
    // The manifest is in force: the list view's window procedure lives in the common controls
    // of version 6, the side-by-side assembly, not in the system folder's version 5.
    const auto procedure =
        reinterpret_cast<const void*>(GetWindowLongPtrW(Frame().InfoView().Handle(), GWLP_WNDPROC));
    HMODULE owner = nullptr;
    // With FROM_ADDRESS the name parameter is taken as an address inside the module, hence the
    // cast. UNCHANGED_REFCOUNT means there is no handle to free afterwards.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(procedure), &owner));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(owner, path, MAX_PATH);
    // The case of the path is not fixed, so it is lowered before the search; the failure message
    // keeps the original.
    std::wstring lower = path;
    for (wchar_t& c : lower)
        c = static_cast<wchar_t>(towlower(c));
    EXPECT_NE(lower.find(L"common-controls"), std::wstring::npos) << Utf8FromUtf16(path);
    // The version is part of the side-by-side folder's name, set off by underscores.
    EXPECT_NE(lower.find(L"_6.0."), std::wstring::npos) << Utf8FromUtf16(path);
}

TEST(Resources, VersionResourceShowsTheOneVersion) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
    for (const wchar_t* key : {L"\\StringFileInfo\\040904b0\\ProductVersion",
                               L"\\StringFileInfo\\040904b0\\FileVersion"}) {
        // VerQueryValueW hands back pointers into `info`, so nothing is freed here and the buffer
        // must outlive them.
        wchar_t* text = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&text), &length));
        EXPECT_EQ(Utf8FromUtf16(text), RATIOBOOKS_VERSION);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\" holds the binary version numbers, stored apart from the strings checked
    // above, so the two could differ.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The numbers of the version text: "0.063" is 0, 63.
    const std::string text = RATIOBOOKS_VERSION;
    const std::size_t dot = text.find('.');
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), std::stoul(text.substr(0, dot)));
    // std::stoul reads base 10 by default, so the leading zero of "063" is dropped and gives 63,
    // not an octal value.
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), std::stoul(text.substr(dot + 1)));
}
