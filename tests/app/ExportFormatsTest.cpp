// The export table against what it feeds: the Export menu of the command table, the string
// table's titles and prompts, and the command-line names.
#include "ExportFormats.h"

#include "CommandTable.h"
#include "StringTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

TEST(ExportFormats, TheExportMenuIsTheTableInItsOrder) {
    std::vector<const Command*> menu;
    for (const Command& command : Commands()) {
        if (command.place == CommandPlace::Menu &&
            std::string(MenuTitles()[command.menu]) == "Export")
            menu.push_back(&command);
    }
    ASSERT_EQ(menu.size(), kExportFormats.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        const ExportFormat& format = kExportFormats[i];
        SCOPED_TRACE(format.cliName);
        EXPECT_EQ(menu[i]->id, format.commandId);
        EXPECT_STREQ(menu[i]->menuText, format.menuText);
        EXPECT_EQ(menu[i]->rule, EnableRule::HasData);
        EXPECT_EQ(menu[i]->promptId, format.commandId);
        // Each has its prompt and its dialog title in the string table.
        EXPECT_FALSE(LoadResString(format.commandId).empty());
        EXPECT_FALSE(LoadResString(format.titleId).empty());
    }
}

TEST(ExportFormats, EachIsFoundByItsCommandLineName) {
    for (const ExportFormat& format : kExportFormats)
        EXPECT_EQ(ExportFormatNamed(format.cliName), &format);
    EXPECT_EQ(ExportFormatNamed("rbk"), nullptr);
    EXPECT_EQ(ExportFormatNamed(""), nullptr);
    EXPECT_EQ(ExportFormatNames(), "new, old or trusted");
}

TEST(ExportFormats, TheClientsMetFilterIsTheOneEveryClientsMetDialogShows) {
    EXPECT_STREQ(kClientsMetFilter, "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||");
    for (const ExportFormat& format : kExportFormats) {
        if (format.kind == FileKind::ClientsMet) {
            EXPECT_EQ(format.filter, kClientsMetFilter) << format.cliName;
        }
    }
}

} // namespace
