// The export table against what it feeds: the Export menu of the command table, the string
// table's prompts, and the command-line names; and the texts of its rows, where they are
// defined.
#include "ExportFormats.h"

#include "CaseName.h"
#include "CommandTable.h"
#include "StringTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Holds the rows of kExportFormats against the places that must agree with them. The first test
// collects the Export menu from the command table and compares it with the rows one by one, so the
// order counts as well as the content. The others look rows up by command number and by
// command-line name, and pin the texts and the file filter letter by letter.
TEST(ExportFormats, TheExportMenuIsTheTableInItsOrder) {
    std::vector<const Command*> menu;
    for (const Command& command : Commands()) {
        // The place is tested first, so the menu index is used only for commands that are in a
        // menu.
        if (command.place == CommandPlace::Menu &&
            std::string(MenuTitles()[command.menu]) == "Export")
            menu.push_back(&command);
    }
    // The loop below uses one index for both lists, so a difference in length has to end the test
    // here.
    ASSERT_EQ(menu.size(), kExportFormats.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const ExportFormat& format = kExportFormats[i];
        SCOPED_TRACE(format.cliName);
        EXPECT_EQ(menu[i]->id, format.commandId);
        EXPECT_STREQ(menu[i]->menuText, format.menuText);
        EXPECT_EQ(menu[i]->rule, EnableRule::HasData);
        // The command's number serves as its prompt's string number too, which is why the next
        // lookup can use it.
        EXPECT_EQ(menu[i]->promptId, format.commandId);
        // The string table gives the row's prompt as the command's string.
        EXPECT_EQ(LoadResString(format.commandId), format.prompt);
        EXPECT_EQ(PromptOf(*menu[i]), format.prompt);
    }
}

struct TextsCase {
    const char* name;
    unsigned commandId;
    const char* prompt;
    const char* title;
};

class ExportTextsTest : public ::testing::TestWithParam<TextsCase> {};

TEST_P(ExportTextsTest, EachRowHoldsItsPromptAndItsDialogTitle) {
    const ExportFormat* format = ExportFormatOf(GetParam().commandId);
    ASSERT_NE(format, nullptr);
    EXPECT_STREQ(format->prompt, GetParam().prompt);
    EXPECT_STREQ(format->title, GetParam().title);
}

// Numbers and texts are written out, so a change to a row shows up here and cannot agree with
// itself.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportTextsTest,
    ::testing::Values(TextsCase{"NewMet", 134, "Exports data to a eMule0.29b clients.met",
                                "Export to a eMule0.29b clients.met"},
                      TextsCase{"OldMet", 135, "Exports data to a old eMule clients.met",
                                "Export to a old eMule clients.met"},
                      TextsCase{"Trusted", 136, "Exports data to a lovelace trusted.met",
                                "Export to a lovelace trusted.met"}),
    CaseName{});

// Callers can tell an export from another command by the null result.
TEST(ExportFormats, OnlyTheExportCommandsHaveARow) {
    EXPECT_EQ(ExportFormatOf(CommandId::kFileSave), nullptr);
    EXPECT_EQ(ExportFormatOf(0), nullptr);
}

TEST(ExportFormats, EachIsFoundByItsCommandLineName) {
    // The address is compared, so two rows with the same name would fail: the lookup can return
    // just one of them.
    for (const ExportFormat& format : kExportFormats)
        EXPECT_EQ(ExportFormatNamed(format.cliName), &format);
    EXPECT_EQ(ExportFormatNamed("rbk"), nullptr);
    // An empty name matches no row rather than falling back to the first.
    EXPECT_EQ(ExportFormatNamed(""), nullptr);
    EXPECT_EQ(ExportFormatNames(), "new, old or trusted");
}

TEST(ExportFormats, TheClientsMetFilterIsTheOneEveryClientsMetDialogShows) {
    // The filter is a list of names and patterns divided by bars, with two bars at its end.
    EXPECT_STREQ(kClientsMetFilter, "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||");
    for (const ExportFormat& format : kExportFormats) {
        if (format.kind == FileKind::ClientsMet) {
            EXPECT_EQ(format.filter, kClientsMetFilter) << format.cliName;
        }
    }
}

} // namespace
