#pragma once
// Every export the program offers, in one table: its Export menu command, item and status-bar
// prompt, its name on the command line, its file dialog, its writer, and what the peers make of
// the file. The windows' Export menu, the string table's prompts of these commands and the
// command-line tool's --format all come from it; a new format is a new row here, its writer and
// its command number.

#include "CommandIds.h"
#include "CreditFiles.h"
#include "FileKinds.h"
#include "PeerAwareness.h"

#include <array>
#include <optional>
#include <span>
#include <string>

// The filter of every dialog that picks a clients.met.
inline constexpr const char* kClientsMetFilter =
    "eMule clients.met (*.met)|*.met|All Files (*.*)|*.*||";

struct ExportFormat {
    unsigned commandId;   // CommandId; the string table gives `prompt` as its string
    const char* menuText; // the item of the Export menu
    const char* prompt;   // the status-bar prompt of the item
    const char* cliName;  // ratiobooks-cli export --format NAME
    const char* title;    // the file dialog's title
    const char* fileName; // the initial file name, in the start directory
    const char* filter;   // "description|pattern|...||"
    FileOutcome (CCreditFiles::*write)(const std::string& path);
    // The clients.met layout eMule and aMule would load the file as; none for a file no peer
    // reads (trusted.met).
    std::optional<MetLayout> peerLayout;
    FileKind kind; // what a file it replaces without asking must be
};

// In the Export menu's order.
inline constexpr std::array kExportFormats{
    ExportFormat{CommandId::kExportNewMet, "Export to new eMule0.29b clients.met",
                 "Exports data to a eMule0.29b clients.met", "new",
                 "Export to a eMule0.29b clients.met", "clients29b.met", kClientsMetFilter,
                 &CCreditFiles::ExportNewMet, MetLayout::New, FileKind::ClientsMet},
    ExportFormat{CommandId::kExportOldMet, "Export to old eMule clients.met",
                 "Exports data to a old eMule clients.met", "old",
                 "Export to a old eMule clients.met", "clients.met", kClientsMetFilter,
                 &CCreditFiles::ExportOldMet, MetLayout::Old, FileKind::ClientsMet},
    ExportFormat{CommandId::kExportTrusted, "Export to trusted.met",
                 "Exports data to a lovelace trusted.met", "trusted",
                 "Export to a lovelace trusted.met", "trusted.met",
                 "lovelace trusted.met (*.met)|*.met|All Files (*.*)|*.*||",
                 &CCreditFiles::ExportTrusted, std::nullopt, FileKind::Trusted},
};

// The format of this command-line name, or null.
const ExportFormat* ExportFormatNamed(const std::string& cliName);
// The format this Export menu command writes, or null.
const ExportFormat* ExportFormatOf(unsigned commandId);

// The command-line names in table order, for the tool's check and help: "new, old or trusted".
std::string ExportFormatNames();
