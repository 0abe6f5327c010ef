#pragma once
// One run of the tool: a store that starts empty, every input merged into it in the order
// given, then at most one output written. All reading and writing is the files library's; this
// only decides from each outcome whether the run goes on, and says why it does not.

#include "CliPrompts.h"
#include "CreditCollection.h"
#include "ExportFlow.h"
#include "ExportFormats.h"
#include "PeerAwareness.h"
#include "Progress.h"

#include <functional>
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
    void WatchInputs(CInputLoads& loads) { credits_.files.ObserveRecords(&loads); }

    // Writes the native .rbk file, or the export `format` through `steps` (the windows' course,
    // RunExport). False when the output was not written; the file layer then leaves no file
    // behind.
    bool SaveNative(const std::string& path);
    bool Export(const ExportFormat& format, const std::string& path, IExportSteps& steps);
    // Runs one write of the files library to `path`, saying why when it failed.
    bool RunWrite(const std::string& path, const std::function<FileOutcome()>& write);

    const CCreditStore& Store() const { return credits_.store; }
    // Removes the merged records that `chosen` picks (see CCreditStore::Remove).
    template <typename Chosen> std::size_t Remove(Chosen&& chosen) {
        return credits_.store.Remove(chosen);
    }
    const CreditStats& Stats() const { return credits_.app.stats; }
    // The records whose merge kept smaller totals than the other copy had, over every input.
    std::uint32_t Lowered() const { return lowered_; }

  private:
    bool MergeInput(const std::string& path);
    FileOutcome Merge(const std::string& path, const std::string& shownName);
    // Whether the run goes on after this input; says why not when it does not.
    bool Accept(const FileOutcome& outcome, const std::string& shownName);
    // What went wrong, in one sentence on standard error.
    void Say(const std::string& subject, const std::string& sentence);
    // What the user should know although the run goes on, in the same form.
    void Warn(const std::string& subject, const std::string& sentence);

    InputOptions options_;
    std::ostream& err_;
    // Shows the collection's counters: made once the collection is, declared before it so that
    // it outlives the state that points to it.
    std::unique_ptr<CTerminalProgress> progress_;
    CPromptedCollection<CCliPrompts> credits_;
    std::string trustedTakenBy_; // with --trusted: the old-layout input that took its values
    std::uint32_t lowered_ = 0;
};
