#pragma once
// The one course of an export, in the windows and in the command-line tool alike: what lies at
// the path and what the peers will make of the file are checked, the front end decides whether
// to go on, a peer's own file is kept beside it, the file is written, and what the peers will
// drop of it is told. Each front end asks (or refuses), reports failures and tells in its own
// words.

#include "CreditCollection.h"
#include "ExportFormats.h"
#include "PeerAwareness.h"
#include "Replacement.h"

#include <functional>
#include <string>
#include <vector>

class IExportSteps {
  public:
    virtual ~IExportSteps() = default;
    // Whether to write a file of `kind` over what lies at `path` (`replace`), for the peers that
    // load it from there (`peers`: nothing to say for a file no peer reads). False: nothing is
    // written.
    virtual bool MayWrite(const std::string& path, FileKind kind, const ReplaceCheck& replace,
                          const ExportCheck& peers) = 0;
    // Runs one write of the files library to `path` (the kept copy, then the file); true when it
    // succeeded. The front end handles its failures in its own way.
    virtual bool Write(const std::string& path, const std::function<FileOutcome()>& write) = 0;
    // The file at `path` is kept as `copy` before the export replaces it.
    virtual void Kept(const std::string& path, const std::string& copy) = 0;
    // A file the peers load was written: what they will drop of it, and what became of the SUI.
    virtual void Written(const std::vector<PeerDrops>& drops, const ExportSui& sui) = 0;
};

// Exports `credits` as `format` to `path`; true when the file was written.
bool RunExport(CCreditCollection& credits, const IPeerAwareness& peers, const ExportFormat& format,
               const std::string& path, IExportSteps& steps);
