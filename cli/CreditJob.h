#pragma once
// One run of the tool: a store that starts empty, every input merged into it in the order
// given, then at most one output written. All reading and writing is the files library's; this
// only decides which of its operations an input needs and what counts as a failure.

#include "AppState.h"
#include "CliPrompts.h"
#include "CreditFiles.h"
#include "CreditStore.h"
#include "Progress.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

enum class OutputFormat { Native, NewMet, OldMet, Trusted };

struct InputOptions {
    bool importTrusted = true; // an old-layout clients.met takes the trusted.met beside it
    bool keepPartial = false;  // a truncated input keeps the records read before its end
};

class CCreditJob {
  public:
    CCreditJob(const InputOptions& options, std::ostream& err, bool showProgress);

    // Merges the inputs in order and stops at the first that fails; false then.
    bool MergeInputs(const std::vector<std::string>& paths);

    // False when the writer reported a failure; the file layer then leaves no file behind.
    bool WriteOutput(OutputFormat format, const std::string& path);

    const CCreditStore& Store() const { return store_; }
    const CreditStats& Stats() const { return app_.stats; }

  private:
    bool MergeInput(const std::string& path);
    FileOutcome MergeOrImport(const std::string& path);
    FileOutcome Write(OutputFormat format, const std::string& path);

    InputOptions options_;
    std::ostream& err_;
    // The store refers to the application state, so the state comes first and goes last.
    CAppState app_;
    std::unique_ptr<CTerminalProgress> progress_;
    CCliPrompts prompts_;
    CCreditStore store_;
    CCreditFiles files_;
};
