#pragma once
// One run of the tool: a store that starts empty, every input merged into it in the order
// given, then at most one output written. All reading and writing is the files library's; this
// only decides from each outcome whether the run goes on, and says why it does not.

#include "AppState.h"
#include "CliPrompts.h"
#include "CreditFiles.h"
#include "CreditStore.h"
#include "ExportFormats.h"
#include "PeerAwareness.h"
#include "Progress.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>


struct InputOptions {
    bool importTrusted = true; // an old-layout clients.met takes TIP values from a trusted.met
    bool keepPartial = false;  // a truncated input keeps the records read before its end
    // The trusted.met of the old-layout input, wherever it lies; empty: the one beside it.
    std::string trustedPath;
    // Two copies of one record keep the larger totals, not those of the newer copy.
    bool keepLarger = false;
};

class CCreditJob {
  public:
    CCreditJob(const InputOptions& options, std::ostream& err, bool showProgress);

    // Merges the inputs in order and stops at the first that fails; false then.
    bool MergeInputs(const std::vector<std::string>& paths);
    // Has the clients.met inputs merged from now on watched by `loads`.
    void WatchInputs(CInputLoads& loads) { files_.ObserveRecords(&loads); }

    // Writes the export `format`, or the native .rbk file when it is null. False when the output
    // was not written; the file layer then leaves no file behind.
    bool WriteOutput(const ExportFormat* format, const std::string& path);
    // Copies the file at `path` to `copy` before the output replaces it; false when it failed.
    bool KeepCopy(const std::string& path, const std::string& copy);

    const CCreditStore& Store() const { return store_; }
    // Removes the merged records that `chosen` picks (see CCreditStore::Remove).
    template <typename Chosen> std::size_t Remove(Chosen&& chosen) { return store_.Remove(chosen); }
    const CreditStats& Stats() const { return app_.stats; }
    // The records whose merge kept smaller totals than the other copy had, over every input.
    std::uint32_t Lowered() const { return lowered_; }

  private:
    bool MergeInput(const std::string& path);
    FileOutcome Merge(const std::string& path, const std::string& shownName);
    // Whether the run goes on after this input; says why not when it does not.
    bool Accept(const FileOutcome& outcome, const std::string& shownName);
    // Runs one write of the files library, saying why when it failed.
    template <typename WriteFile> bool RunWrite(const std::string& path, WriteFile&& write);
    // What went wrong, in one sentence on standard error.
    void Say(const std::string& subject, const std::string& sentence);
    // What the user should know although the run goes on, in the same form.
    void Warn(const std::string& subject, const std::string& sentence);

    InputOptions options_;
    std::ostream& err_;
    // The store refers to the application state, so the state comes first and goes last.
    CAppState app_;
    std::unique_ptr<CTerminalProgress> progress_;
    CCliPrompts prompts_;
    CCreditStore store_;
    CCreditFiles files_;
    std::string trustedTakenBy_; // with --trusted: the old-layout input that took its values
    std::uint32_t lowered_ = 0;
};
