/*
 * Takes one export from the checks through the questions to the write, leaving decisions and
 * messages to the given IExportSteps, and returns false at the first step that refuses or fails.
 */
#include "ExportFlow.h"

#include <optional>

bool RunExport(CCreditCollection& credits, const IPeerAwareness& peers, const ExportFormat& format,
               const std::string& path, IExportSteps& steps) {
    const ReplaceCheck replace = CheckReplace(path, format.kind, credits.store);
    const std::optional<MetLayout> layout = format.peerLayout;
    // Without a peer layout the check stays empty.
    const ExportCheck check = layout ? CheckExport(peers, path, *layout) : ExportCheck{};
    if (!steps.MayWrite(path, format.kind, replace, check))
        return false;
    // A peer's own file is kept beside it first; without that copy nothing is replaced.
    if (replace.keepsCopy) {
        const std::string copy = ReplacedCopyPath(path, peers.Now());
        if (!steps.Write(copy, [&] { return credits.files.KeepCopy(path, copy); }))
            return false;
        steps.Kept(path, copy);
    }
    // format.write points to a member function, called here on this collection's files.
    if (!steps.Write(path, [&] { return (credits.files.*format.write)(path); }))
        return false;
    if (layout)
        steps.Written(ExportDrops(peers, credits.store, path, *layout),
                      CountExportSui(credits.store, *layout, peers.Now()));
    return true;
}
