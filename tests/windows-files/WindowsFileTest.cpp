// The file layer as Windows users meet it: files other programs hold, names outside the ANSI
// code page, paths longer than MAX_PATH, and the system's own words for a failure.

#include "CaseName.h"
#include "FilesFixture.h"
#include "Messages.h"
#include "SystemError.h"
#include "WindowsText.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// A path that SystemPath refuses fails the running test but does not stop it: ASSERT needs a
// function without a result, so the caller goes on with whatever is in the string.
std::wstring LongForm(const std::string& path) {
    std::wstring out;
    EXPECT_TRUE(SystemPath(path, out)) << path;
    return out;
}

// The names in a folder as Windows spells them, in UTF-8.
std::set<std::string> NamesIn(std::string folder) {
    // The folder must hold at least one character that is not a separator, because back() on an
    // empty string is undefined.
    while (folder.back() == '\\' || folder.back() == '/')
        folder.pop_back(); // the \\?\ form takes no doubled separator
    std::set<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((LongForm(folder) + L"\\*").c_str(), &found);
    // A folder that cannot be searched gives the same empty set as one with nothing to list, so
    // callers compare with the exact names they expect.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already delivered the first entry, so it is used before FindNextFileW is
    // asked for another.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.insert(Utf8FromUtf16(name));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

// Makes one level only, so the parent must exist, and a folder that is already there counts as a
// failure too. Deep paths have to be made step by step from the top.
bool MakeFolder(const std::string& path) {
    return ::CreateDirectoryW(LongForm(path).c_str(), nullptr) != 0;
}

// Every warning shown; the questions are not counted.
std::vector<std::string> Warnings(const ScriptedPrompts& prompts) {
    std::vector<std::string> out;
    for (const ShownBox& box : prompts.boxes)
        if (box.kind == ShownBox::Kind::Warning)
            out.push_back(box.text);
    return out;
}

// Another opener in the same process meets the same share modes as one in another process.
DWORD SecondOpenError(const std::string& path, DWORD access) {
    // This opener shares everything, so its own share mode cannot cause a refusal: a sharing
    // violation comes from what the first opener denies. OPEN_EXISTING keeps the probe from
    // creating the file.
    HANDLE h = ::CreateFileW(LongForm(path).c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return ::GetLastError();
    ::CloseHandle(h);
    return ERROR_SUCCESS;
}

std::vector<CreditRecord> NumberedRecords(std::size_t n) {
    std::vector<CreditRecord> out;
    // Numbers start at 1 for the hash and the upload, and at 1000 for lastSeen: n = 3 gives
    // uploads 1, 2, 3 and times 1000, 1001, 1002. Tests rely on hashes 1 to n when they pick
    // matching trusted entries.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(MakeRecord({.hash = HashFor(static_cast<std::uint32_t>(i + 1)),
                                  .uploaded = i + 1,
                                  .lastSeen = static_cast<std::uint32_t>(1000 + i)}));
    return out;
}

class WindowsFileTest : public FilesTest {
  protected:
    void AddAll(const std::vector<CreditRecord>& records) {
        for (const CreditRecord& r : records)
            Add(r);
    }
};

// ---- files that another program holds ----

struct HoldCase {
    const char* name;
    OtherProcessLock::Share share;
};

class HeldFileTest : public WindowsFileTest, public ::testing::WithParamInterface<HoldCase> {};

// Tries a load, a save, an import and a bare open while another process holds both files, then
// repeats the load and save after it lets go. The saved bytes are read beforehand, since nothing
// here could open the file during the hold.
TEST_P(HeldFileTest, IsRefusedWithTheUsualReportAndKeptAsItWas) {
    const std::string path = dir / "held.rbk";
    AddAll(NumberedRecords(3));
    ASSERT_TRUE(files.SaveNative(path).Succeeded());
    const std::vector<u8> original = ReadBytes(path);
    const std::string met = dir / "clients.met";
    WriteBytes(met, MetFile(0x12, 1, NumberedRecords(1)));
    // Drops boxes from the preparation, so that the count and positions checked below belong to
    // the refused operations alone.
    prompts.boxes.clear();
    {
        // Both holders live only in this block. Their destructors wait for the helper processes to
        // end, so the files are free again when the bytes are compared.
        OtherProcessLock holder(path, GetParam().share);
        OtherProcessLock metHolder(met, GetParam().share);
        ASSERT_TRUE(holder.Locked());
        ASSERT_TRUE(metHolder.Locked());
        // The deny-write holder lets others read, yet this load is refused as well: CByteFile
        // denies reading to others while it is open, which clashes with the read access the holder
        // already has.
        EXPECT_FALSE(files.LoadNative(path).Succeeded());
        EXPECT_FALSE(files.SaveNative(path).Succeeded());
        prompts.answers = {true}; // the format question would come after the open
        EXPECT_FALSE(files.ImportMet("clients.met", dir.Dir()).Succeeded());

        CByteFile file;
        EXPECT_FALSE(file.Open(path, CByteFile::Mode::Read));
        EXPECT_EQ(file.OpenErrorNumber(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(file.OpenFailureCause().empty());
    }
    // Four opens were refused, but the bare CByteFile only records its error. The boxes come from
    // the load, the save and the import, in that order.
    ASSERT_EQ(prompts.boxes.size(), 3u);
    // The cause is the system's own sentence for a sharing violation.
    const std::string cause = SystemErrorText(ERROR_SHARING_VIOLATION);
    EXPECT_EQ(prompts.boxes[0].text, Messages::FailedToOpenForReading(path, cause));
    EXPECT_EQ(prompts.boxes[1].text, Messages::FailedToOpenForWriting(path, cause));
    EXPECT_EQ(prompts.boxes[2].text,
              Messages::FailedToOpenForReading(dir.Dir() + "clients.met", cause));
    EXPECT_EQ(ReadBytes(path), original);
    // The refused save must not leave a temporary file beside the target.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"held.rbk", "clients.met"}));
    // Once the other program lets go, both work again.
    EXPECT_TRUE(files.SaveNative(path).Succeeded());
    EXPECT_TRUE(files.LoadNative(path).Succeeded());
}

INSTANTIATE_TEST_SUITE_P(Holders, HeldFileTest,
                         ::testing::Values(HoldCase{"ShareModeNone", OtherProcessLock::Share::None},
                                           HoldCase{"DenyWrite",
                                                    OtherProcessLock::Share::ReadOnly}),
                         CaseName{});

// Checks the share modes from the other side: first a reader, then a writer, whose target and
// temporary file must both be closed to others until Close.
TEST_F(WindowsFileTest, WhileOpenNoOtherOpenerMayReadOrWriteTheFile) {
    const std::string path = dir / "f";
    WriteBytes(path, {1, 2, 3});
    {
        CByteFile reader;
        ASSERT_TRUE(reader.Open(path, CByteFile::Mode::Read));
        EXPECT_EQ(SecondOpenError(path, GENERIC_READ), ERROR_SHARING_VIOLATION);
        EXPECT_EQ(SecondOpenError(path, GENERIC_WRITE), ERROR_SHARING_VIOLATION);
    }
    CByteFile writer;
    ASSERT_TRUE(writer.Open(path, CByteFile::Mode::Write));
    writer.Write("new", 3);
    writer.FlushBuffer();
    EXPECT_EQ(SecondOpenError(path, GENERIC_READ), ERROR_SHARING_VIOLATION)
        << "the target is held while its replacement is written";
    EXPECT_EQ(SecondOpenError(path, GENERIC_WRITE), ERROR_SHARING_VIOLATION);
    std::string temp;
    // The temporary file's name is not known here, but the folder holds nothing else besides the
    // target, so the entry that is not "f" must be it.
    for (const std::string& name : dir.Entries())
        if (name != "f")
            temp = dir / name;
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(SecondOpenError(temp, GENERIC_READ), ERROR_SHARING_VIOLATION);
    writer.Close();
    // The new bytes can be checked only after Close, which puts the replacement in the target's
    // place and gives up the hold on it.
    EXPECT_EQ(ReadBytes(path), (std::vector<u8>{'n', 'e', 'w'}));
    EXPECT_EQ(SecondOpenError(path, GENERIC_WRITE), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(WindowsFileTest, AReadOnlyFileIsNotReplaced) {
    const std::string path = dir / "ro.rbk";
    WriteBytes(path, {5, 5});
    // The attribute has to come off again before the test ends, because DeleteFileW refuses
    // read-only files.
    ASSERT_TRUE(::SetFileAttributesW(LongForm(path).c_str(), FILE_ATTRIBUTE_READONLY));
    Add(MakeRecord({.hash = HashFor(1), .uploaded = 1}));
    EXPECT_FALSE(files.SaveNative(path).Succeeded());
    // The report is the one for a failed open, so the refusal comes before any record is written,
    // not when the finished replacement is moved into place.
    EXPECT_EQ(OnlyBox().text,
              Messages::FailedToOpenForWriting(path, SystemErrorText(ERROR_ACCESS_DENIED)));
    ::SetFileAttributesW(LongForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadBytes(path), (std::vector<u8>{5, 5}));
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"ro.rbk"}));
}

// CreateFileW can open both names as devices whatever the current folder is, so the file layer has
// to turn them down.
TEST_F(WindowsFileTest, DevicesAreNotFiles) {
    CByteFile file;
    EXPECT_FALSE(file.Open("NUL", CByteFile::Mode::Read));
    EXPECT_FALSE(file.Open("CONOUT$", CByteFile::Mode::Read));
}

// ---- a write that fails at any point ----

struct FaultCase {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing; each sets one
    // field of the shared fault switches.
    void (*arm)(FileFaults&);
};

// GoogleTest finds this overload by argument type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFaultTest : public WindowsFileTest, public ::testing::WithParamInterface<FaultCase> {};

// 1500 records are more than two buffers, so the faults land before, between and after the
// flushes of full buffers.
constexpr std::size_t kManyRecords = 1500;

TEST_P(WriteFaultTest, KeepsTheTargetAndLeavesNoTemporaryFile) {
    // Both passes use the same path, so whatever the first left there is removed before the
    // second, which must start without a target.
    for (bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "over an existing file" : "a new file");
        const std::string path = dir / "out.rbk";
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        const std::vector<u8> original(777, 0x3C);
        if (targetExists)
            WriteBytes(path, original);
        // The store outlives a pass; without this the second would add the same records to those
        // of the first.
        store.Clear();
        AddAll(NumberedRecords(kManyRecords));
        // Armed only now, after the original has been written, so that the fault strikes the save
        // and not the preparation.
        GetParam().arm(FileFaults::Armed());
        bool saved = false;
        try {
            // A fault may surface as a failed result or as a FileError. Both are accepted, as
            // saved stays false when the call throws.
            saved = files.SaveNative(path).Succeeded();
        } catch (const FileError& e) {
            EXPECT_FALSE(e.Cause().empty());
        }
        // Reached on both ways out of the save, and needed before the next pass, which would
        // otherwise start with the fault still armed.
        FileFaults::DisarmAll();
        EXPECT_FALSE(saved);
        if (targetExists) {
            EXPECT_EQ(ReadBytes(path), original);
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{"out.rbk"}));
        } else {
            EXPECT_EQ(dir.Entries(), (std::set<std::string>{}));
        }
    }
}

// Write call 1 is the header and call k + 1 is record k: call 600 is record 599, and kManyRecords
// + 1 = 1501 is the last record.
INSTANTIATE_TEST_SUITE_P(
    EveryPoint, WriteFaultTest,
    ::testing::Values(
        FaultCase{"Header", [](FileFaults& f) { f.failWriteCall = 1; }},
        FaultCase{"FirstRecord", [](FileFaults& f) { f.failWriteCall = 2; }},
        FaultCase{"AfterTheFirstFullBuffer", [](FileFaults& f) { f.failWriteCall = 600; }},
        FaultCase{"LastRecord", [](FileFaults& f) { f.failWriteCall = kManyRecords + 1; }},
        FaultCase{"HandingOverTheBuffer", [](FileFaults& f) { f.failFlush = true; }},
        FaultCase{"FlushFileBuffers", [](FileFaults& f) { f.failSync = true; }},
        FaultCase{"Closing", [](FileFaults& f) { f.failClose = true; }},
        FaultCase{"Replacing", [](FileFaults& f) { f.failRename = true; }}),
    CaseName{});

TEST_F(WindowsFileTest, TheCauseIsTheSystemsOwnWords) {
    const FileError e("Writing", ERROR_DISK_FULL, "C:\\x.rbk");
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
    // pointer, so it is copied first and then released with LocalFree.
    ASSERT_GT(::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, ERROR_DISK_FULL, 0, reinterpret_cast<wchar_t*>(&text), 0,
                               nullptr),
              0u);
    const std::string words = Utf8FromUtf16(std::wstring(text));
    ::LocalFree(text);
    // An empty cause would pass the prefix check below, since every string starts with the empty
    // one.
    ASSERT_FALSE(e.Cause().empty());
    EXPECT_EQ(words.rfind(e.Cause(), 0), 0u) << "the system's sentence, without its full stop";
    EXPECT_NE(e.Cause().back(), '.');
    EXPECT_NE(e.Cause().back(), '\n');
    EXPECT_EQ(std::string(e.what()), "Writing failed on C:\\x.rbk: " + e.Cause());
}

// ---- names outside the ANSI code page, and long paths ----

class NamesTest : public WindowsFileTest, public ::testing::WithParamInterface<const char*> {};

// Takes one name through import, save, replacement, export and load, using it for the folder and
// for the files in it.
TEST_P(NamesTest, EveryOperationWorksAndTheNameIsSpelledRight) {
    const std::string name = GetParam();
    const std::string folder = dir.Dir() + name;
    ASSERT_TRUE(MakeFolder(folder));
    const std::string native = folder + "\\" + name + ".rbk";
    const std::vector<CreditRecord> records = NumberedRecords(4);
    // The test files are written under plain names and then copied with CopyFileW, so the helper
    // that writes them never has to cope with the name under test.
    WriteBytes(dir / "plain.met", MetFile(0x11, 4, records));
    ASSERT_TRUE(::CopyFileW(LongForm(dir / "plain.met").c_str(),
                            LongForm(folder + "\\clients.met").c_str(), TRUE));
    WriteBytes(dir / "plain-trusted.met", TrustedBytes({1, 2, 3, 4}));
    ASSERT_TRUE(::CopyFileW(LongForm(dir / "plain-trusted.met").c_str(),
                            LongForm(folder + "\\trusted.met").c_str(), TRUE));

    prompts.answers = {true, true}; // the format, then trusted.met
    ASSERT_TRUE(files.ImportMet("clients.met", folder + "\\").Succeeded());
    // The records have hashes 1 to 4 and trusted.met lists the same four, so each one counts.
    EXPECT_EQ(app.stats.importWithTip, 4u) << "trusted.met was found beside it";
    ASSERT_TRUE(files.SaveNative(native).Succeeded());
    ASSERT_TRUE(files.SaveNative(native).Succeeded()) << "replacing it";
    ASSERT_TRUE(files.ExportNewMet(folder + "\\" + name + ".met").Succeeded());
    // The listing comes from FindFirstFileW, not from the file layer, so a misspelled name or a
    // leftover temporary file would show up here.
    EXPECT_EQ(NamesIn(folder),
              (std::set<std::string>{"clients.met", "trusted.met", name + ".rbk", name + ".met"}));
    EXPECT_TRUE(PathExists(native));
    store.Clear();
    ASSERT_TRUE(files.LoadNative(native).Succeeded());
    EXPECT_EQ(store.GetCount(), 4u);
    EXPECT_EQ(Warnings(prompts), std::vector<std::string>{});
}

// The last name holds a character above U+FFFF, which takes two UTF-16 units, and also contains
// spaces.
INSTANTIATE_TEST_SUITE_P(Names, NamesTest,
                         ::testing::Values("J\u00fcrgen", "\u041a\u0440\u0435\u0434\u0438\u0442",
                                           "\u4fe1\u7528\u30d5\u30a1\u30a4\u30eb",
                                           "mule \U0001F434 \u00e9t\u00e9"),
                         [](const auto& testInfo) {
                             // GoogleTest wants ASCII letters, digits and underscores in test
                             // names, so the index stands in for the parameter.
                             return "Name" + std::to_string(testInfo.index);
                         });

TEST_F(WindowsFileTest, PathsLongerThanMaxPathWork) {
    std::string folder = dir.Dir();
    // Each step adds 41 characters, a 40-letter folder and its separator, until the path reaches 2
    // * 260 = 520. No single name comes near the file system's own limit of 255.
    while (folder.size() < 2 * MAX_PATH) {
        folder += std::string(40, 'd') + "\\";
        ASSERT_TRUE(MakeFolder(folder)) << folder.size();
    }
    const std::string native = folder + "credits.rbk";
    ASSERT_GT(native.size(), static_cast<std::size_t>(MAX_PATH));
    AddAll(NumberedRecords(3));
    ASSERT_TRUE(files.SaveNative(native).Succeeded());
    ASSERT_TRUE(files.SaveNative(native).Succeeded()) << "replacing it";
    EXPECT_TRUE(PathExists(native));
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"credits.rbk"}));
    store.Clear();
    ASSERT_TRUE(files.LoadNative(native).Succeeded());
    EXPECT_EQ(store.GetCount(), 3u);

    WriteBytes(dir / "plain.met", MetFile(0x12, 2, NumberedRecords(2)));
    ASSERT_TRUE(::CopyFileW(LongForm(dir / "plain.met").c_str(),
                            LongForm(folder + "clients.met").c_str(), TRUE));
    // One answer is enough, for the format: no trusted.met lies in this folder, so the second
    // question of the names test does not come up.
    prompts.answers = {true};
    ASSERT_TRUE(files.ImportMet("clients.met", folder).Succeeded());
    EXPECT_EQ(app.stats.importRead, 2u);
    EXPECT_EQ(Warnings(prompts), std::vector<std::string>{});
}

} // namespace
