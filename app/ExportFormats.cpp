/*
 * Searches the constant table kExportFormats by name or by command and joins its names into a
 * phrase; a pointer handed out points at a row of that table, so it stays valid and is not the
 * caller's to free.
 */
#include "ExportFormats.h"

#include <algorithm>

const ExportFormat* ExportFormatNamed(const std::string& cliName) {
    const auto it = std::find_if(kExportFormats.begin(), kExportFormats.end(),
                                 [&](const ExportFormat& f) { return cliName == f.cliName; });
    return it == kExportFormats.end() ? nullptr : &*it;
}

const ExportFormat* ExportFormatOf(unsigned commandId) {
    const auto it = std::find_if(kExportFormats.begin(), kExportFormats.end(),
                                 [&](const ExportFormat& f) { return f.commandId == commandId; });
    return it == kExportFormats.end() ? nullptr : &*it;
}

std::string ExportFormatNames() {
    std::string names;
    for (std::size_t i = 0; i < kExportFormats.size(); ++i) {
        // The separator goes before a name: with three rows, ", " at i = 1 and " or " at i = 2.
        if (i > 0)
            names += i + 1 == kExportFormats.size() ? " or " : ", ";
        names += kExportFormats[i].cliName;
    }
    return names;
}
