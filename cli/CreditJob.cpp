#include "CreditJob.h"

#include "ByteFile.h"
#include "FilePaths.h"
#include "StandardInput.h"
#include "SystemMemory.h"

#include <new>
#include <string>

namespace {

constexpr const char* kProgram = "ratiobooks-cli: ";
// What a command-line tool says of a path that names nothing, on every system alike.
constexpr const char* kNoSuchFile = "No such file or directory";

std::string Records(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

} // namespace

CCreditJob::CCreditJob(const InputOptions& options, std::ostream& err, bool showProgress)
    : options_(options), err_(err), credits_(SystemStoreMemory(), err, options.importTrusted) {
    if (showProgress)
        progress_ = std::make_unique<CTerminalProgress>(credits_.app, err);
    credits_.prompts.ShowProgressOn(progress_.get());
    credits_.app.AttachView(progress_.get());
    credits_.store.SetTotalsRule(options.keepLarger ? TotalsRule::Larger : TotalsRule::Newer);
}

void CCreditJob::Say(const std::string& subject, const std::string& sentence) {
    if (progress_)
        progress_->BreakLine();
    err_ << kProgram << subject << ": " << sentence << '\n' << std::flush;
}

void CCreditJob::Warn(const std::string& subject, const std::string& sentence) {
    Say("warning: " + subject, sentence);
}

bool CCreditJob::MergeInputs(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!MergeInput(path))
            return false;
    }
    return true;
}

bool CCreditJob::MergeInput(const std::string& path) {
    const bool standardInput = NamesStandardInput(path);
    const std::string shownName = standardInput ? kStandardInputName : path;
    if (progress_)
        progress_->SetLabel(standardInput ? shownName : SplitPath(path).name);
    // Said the way command-line tools say it, not in the window's words.
    if (!standardInput && !PathExists(path)) {
        Say(path, kNoSuchFile);
        return false;
    }
    FileOutcome outcome;
    try {
        outcome = Merge(path, shownName);
    } catch (const FileError& e) {
        outcome = FileOutcome::OfError(e);
    } catch (const std::bad_alloc&) {
        outcome = FileOutcome::OutOfMemory(shownName);
    }
    return Accept(outcome, shownName);
}

FileOutcome CCreditJob::Merge(const std::string& path, const std::string& shownName) {
    // An old-layout clients.met takes the trusted.met named by --trusted, else the one beside it
    // (as "Import from file" does: the folder keeps its separator).
    if (!NamesStandardInput(path)) {
        const std::string trusted = !options_.trustedPath.empty()
                                        ? options_.trustedPath
                                        : SplitPath(path).folder + "trusted.met";
        return credits_.files.MergeInput(path, trusted);
    }
    std::vector<u8> bytes;
    std::string cause;
    if (!ReadStandardInput(bytes, cause)) {
        FileOutcome outcome = FileOutcome::Of(FileResult::SystemError, shownName);
        outcome.cause = cause;
        return outcome;
    }
    // Standard input lies in no folder: only --trusted names a trusted.met for it.
    return credits_.files.MergeInput(bytes, shownName, options_.trustedPath);
}

bool CCreditJob::Accept(const FileOutcome& outcome, const std::string& shownName) {
    switch (outcome.result) {
    case FileResult::Done:
        break;
    case FileResult::EndedInRecords:
        if (options_.keepPartial)
            break;
        if (outcome.recordsCounted > 0)
            Say(shownName, "the file ends inside its records: it holds " +
                               std::to_string(outcome.recordsRead) + " of the " +
                               Records(outcome.recordsCounted) +
                               " its count promises (--keep-partial keeps those " +
                               std::to_string(outcome.recordsRead) + ")");
        else
            Say(shownName, "the file ends inside its records (--keep-partial keeps those before)");
        return false;
    case FileResult::EndedInCount:
        if (options_.keepPartial)
            break;
        Say(shownName, "the file ends inside its record count, before any record "
                       "(--keep-partial goes on without it)");
        return false;
    case FileResult::EndedInHeader:
        Say(shownName, "the file ends inside its header; not merged");
        return false;
    case FileResult::SystemError:
        // The file that failed: the input, or the trusted.met it takes its TIP values from.
        Say(outcome.path, "reading failed: " + outcome.cause);
        return false;
    case FileResult::OutOfMemory:
        Say(shownName, "out of memory while reading; the merged records do not fit");
        return false;
    default:
        // The files library has shown its report already.
        Say(shownName, "not merged");
        return false;
    }

    // Merged. Smaller totals from a newer copy are the rule, and can be what a peer wrote after
    // it lost its clients.met: say so.
    if (outcome.lowered > 0) {
        lowered_ += outcome.lowered;
        const bool one = outcome.lowered == 1;
        Warn(shownName, Records(outcome.lowered) + (one ? " has" : " have") +
                            " less credit after this merge: " + (one ? "its" : "their") +
                            " newer copy holds smaller totals, and the newer copy is kept "
                            "(--keep-larger keeps the larger totals)");
    }

    // A clients.met merged; what became of its trusted.met.
    const bool trustedNamed = !options_.trustedPath.empty();
    switch (outcome.trusted) {
    case TrustedUse::NotAsked:
    case TrustedUse::Declined:
        return true;
    case TrustedUse::Absent:
        if (!trustedNamed) {
            // Nothing to fail on, but an exported trusted.met would hold zeros (--no-trusted
            // asked for that).
            if (options_.importTrusted)
                Warn(shownName, "an old-layout clients.met without a trusted.met (none beside "
                                "it, and no --trusted): its TIP values are 0");
            return true;
        }
        Say(shownName, "the trusted.met named by --trusted does not exist: " + outcome.trustedPath);
        return false;
    case TrustedUse::CannotOpen:
        // Its TIP values would be lost without a word, and an exported trusted.met would hold
        // zeros.
        Say(shownName, "its trusted.met cannot be opened: " + outcome.trustedPath +
                           (outcome.trustedCause.empty() ? "" : ": " + outcome.trustedCause) +
                           " (--no-trusted imports it without TIP values)");
        return false;
    case TrustedUse::Read:
        if (!trustedNamed)
            return true;
        if (!trustedTakenBy_.empty()) {
            Say(shownName, "--trusted pairs with one old-layout clients.met, and " +
                               trustedTakenBy_ + " took it already");
            return false;
        }
        trustedTakenBy_ = shownName;
        return true;
    }
    return true;
}

bool CCreditJob::SaveNative(const std::string& path) {
    return RunWrite(path, [&] { return credits_.files.SaveNative(path); });
}

bool CCreditJob::Export(const ExportFormat& format, const std::string& path,
                        IExportSteps& steps) {
    return RunExport(credits_, SystemPeers(), format, path, steps);
}

bool CCreditJob::RunWrite(const std::string& path, const std::function<FileOutcome()>& write) {
    FileOutcome outcome;
    try {
        outcome = write();
    } catch (const FileError& e) {
        if (progress_)
            progress_->BreakLine();
        err_ << kProgram << e.what() << "; not written\n"; // what failed, on which file, why
        return false;
    } catch (const std::bad_alloc&) {
        Say(path, "out of memory while writing; not written");
        return false;
    }
    if (outcome.result == FileResult::WriteFailed)
        Say(path, "not written" + (outcome.cause.empty() ? "" : ": " + outcome.cause));
    return outcome.Succeeded();
}
