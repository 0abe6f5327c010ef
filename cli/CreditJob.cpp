#include "CreditJob.h"

#include "ByteFile.h"
#include "FilePaths.h"

#include <new>

namespace {

constexpr const char* kProgram = "ratiobooks-cli: ";

// Whether the file starts like a native .rbk file. A file that cannot be read here is handed to
// the import, which names the problem in its own words.
bool LooksNative(const std::string& path) {
    CByteFile file;
    if (!file.Open(path, CByteFile::Mode::Read))
        return false;
    NativeHeader start;
    const std::size_t got = file.Read(&start, sizeof start);
    file.Close();
    return HasNativeSignature(&start, got);
}

std::string BaseName(const std::string& path) {
    return SplitPath(path).name;
}

} // namespace

CCreditJob::CCreditJob(const InputOptions& options, std::ostream& err, bool showProgress)
    : options_(options), err_(err),
      progress_(showProgress ? std::make_unique<CTerminalProgress>(app_, err) : nullptr),
      prompts_(err, options.importTrusted, progress_.get()), store_(app_),
      files_(store_, prompts_) {
    app_.AttachView(progress_.get());
}

bool CCreditJob::MergeInputs(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!MergeInput(path))
            return false;
    }
    return true;
}

bool CCreditJob::MergeInput(const std::string& path) {
    if (progress_)
        progress_->SetLabel(BaseName(path));
    try {
        const FileOutcome outcome = MergeOrImport(path);
        if (!outcome.Succeeded()) {
            err_ << kProgram << path << ": not merged\n";
            return false;
        }
        if (outcome.EndedEarly() && !options_.keepPartial) {
            err_ << kProgram << path
                 << ": the file ends inside its records (--keep-partial keeps those before)\n";
            return false;
        }
        return true;
    } catch (const FileError& e) {
        if (progress_)
            progress_->BreakLine();
        err_ << "File Error: " << e.what() << '\n';
    } catch (const std::bad_alloc& e) {
        if (progress_)
            progress_->BreakLine();
        err_ << "File Error: " << e.what() << '\n';
    }
    return false;
}

FileOutcome CCreditJob::MergeOrImport(const std::string& path) {
    if (LooksNative(path))
        return files_.MergeNative(path);
    // As "Import from file" does: the directory keeps its separator, and trusted.met is looked
    // for right beside the file.
    const PathParts parts = SplitPath(path);
    return files_.ImportMet(parts.name, parts.folder);
}

bool CCreditJob::WriteOutput(OutputFormat format, const std::string& path) {
    const std::size_t warningsBefore = prompts_.WarningCount();
    try {
        return Write(format, path).Succeeded() && prompts_.WarningCount() == warningsBefore;
    } catch (const FileError& e) {
        err_ << "File Error: " << e.what() << '\n';
    } catch (const std::bad_alloc& e) {
        err_ << "File Error: " << e.what() << '\n';
    }
    return false;
}

FileOutcome CCreditJob::Write(OutputFormat format, const std::string& path) {
    switch (format) {
    case OutputFormat::Native:
        return files_.SaveNative(path);
    case OutputFormat::NewMet:
        return files_.ExportNewMet(path);
    case OutputFormat::OldMet:
        return files_.ExportOldMet(path);
    case OutputFormat::Trusted:
        return files_.ExportTrusted(path);
    }
    return FileOutcome::Of(FileResult::WriteFailed, path);
}
