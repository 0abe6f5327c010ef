/*
 * Words the reports of backup and restore as text, and leaves the printing to the caller.
 * BackupLine tests its cases in order and returns at the first that ends the line: a failure,
 * nothing to back up, a damaged file with nothing written, and last a written backup. Damage
 * serves both backup and restore, so a broken clients.met is described alike in each.
 */
#include "BackupLines.h"

#include "FilePaths.h"

namespace {

std::string Records(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

// Why a clients.met could not be merged, as a clause.
std::string Damage(const FileOutcome& outcome) {
    // With 3 records read of 10 counted this gives "it ends after 3 of the 10 records its count
    // promises". Results without wording of their own fall back on the outcome's cause, if it has
    // one.
    switch (outcome.result) {
    case FileResult::EndedInRecords:
        return "it ends after " + std::to_string(outcome.recordsRead) + " of the " +
               Records(outcome.recordsCounted) + " its count promises";
    case FileResult::EndedInCount:
        return "it ends inside its record count";
    case FileResult::UnknownFormat:
        return "it starts with neither version byte of a clients.met";
    case FileResult::OutOfMemory:
        return "out of memory";
    default:
        return outcome.cause.empty() ? "it cannot be read" : outcome.cause;
    }
}

// Each text brings its own leading comma, space or semicolon, because BackupLine appends it
// straight after the closing bracket of the total.
std::string Identity(const BackupReport& report) {
    switch (report.identity) {
    case IdentityCopy::Copied:
        return ", with preferences.dat and cryptkey.dat";
    case IdentityCopy::Absent:
        return " (the folder has no preferences.dat and cryptkey.dat to keep)";
    case IdentityCopy::Incomplete:
        return " (no identity pair kept: the folder has no " + report.identityMissing + ")";
    case IdentityCopy::Failed:
        return "; the identity pair was not kept: " + report.identityCause;
    }
    return {};
}

} // namespace

PrintedLine BackupLine(const BackupReport& report) {
    PrintedLine line;
    const std::string folder = std::string(PeerName(report.place.peer)) + " " + report.place.folder;
    // A missing clients.met is not a damaged one, whatever its result says, so it is ruled out
    // first.
    const bool damaged = !report.clientsMetMissing && report.clientsMet.result != FileResult::Done;
    line.failure = !report.Succeeded();
    std::string text = folder + ": ";
    // Comes before the other cases and drops what they would say, damage included.
    if (!report.failure.empty()) {
        line.text = "ratiobooks-cli: " + text + report.failure + "; nothing written";
        return line;
    }
    // Does not end the line: the clause closes with "; " so that either "nothing written" or the
    // account of another source that was read can follow.
    if (damaged)
        text += "clients.met is damaged (" + Damage(report.clientsMet) + ") and not merged; ";
    // An empty source means no records were read. Without damage that is an ordinary line with no
    // program name; with damage it names the backup that remains, if there is one.
    if (report.source.empty()) {
        if (!damaged) {
            line.text = text + "no clients.met, nothing to back up";
            return line;
        }
        line.text = "ratiobooks-cli: " + text + "nothing written, " +
                    (report.previous.empty() ? std::string("and there is no backup yet")
                                             : "the newest backup stays " + report.previous);
        return line;
    }
    text += SplitPath(report.source).name + " read, " + Records(report.read) + ", " +
            std::to_string(report.added) + " new, " + std::to_string(report.lowered) +
            " with lower totals: " + report.written + " (" + Records(report.total) + ")" +
            Identity(report);
    if (!report.removed.empty())
        text += "; " + std::to_string(report.removed.size()) + " older removed";
    // A line that names a written backup still gets the program name when Succeeded() was false.
    line.text = (line.failure ? "ratiobooks-cli: " : "") + text;
    return line;
}

std::vector<std::string> RestoreLines(const RestoreReport& report) {
    std::string what = "restored " + Records(report.total) + " into " + report.target + ": " +
                       std::to_string(report.fromBackup) + " from the backup";
    // Adds what became of the clients.met already in the target folder. If there was none, the
    // sentence stays as it is.
    switch (report.current.result) {
    case FileResult::NotFound:
        break;
    case FileResult::Done:
        what += ", " + std::to_string(report.added) + " new from the clients.met there";
        break;
    // A file that breaks off still gave the records before the break, so the count of new ones is
    // told along with the damage.
    case FileResult::EndedInRecords:
    case FileResult::EndedInCount:
        what += ", " + std::to_string(report.added) + " new from the clients.met there (" +
                Damage(report.current) + ")";
        break;
    default:
        what += "; the file there was not merged (" + Damage(report.current) + ")";
        break;
    }
    std::vector<std::string> lines{what};
    // No kept copy, no line: the caller must not count on a fixed number of lines.
    if (!report.keptCopy.empty())
        lines.push_back("the file it replaces is kept as " + report.keptCopy);
    if (report.identity == RestoreReport::Identity::AlreadyThere)
        lines.push_back("preferences.dat and cryptkey.dat: the folder has the backup's pair already");
    // Any other identity result adds nothing here, so the restore lines do not mention the pair
    // then.
    if (report.identity == RestoreReport::Identity::PutBack) {
        std::string pair = "preferences.dat and cryptkey.dat put back";
        // Two kept files read "; the replaced ones are kept as A and B"; with an empty list the
        // line ends after "put back".
        for (std::size_t i = 0; i < report.keptIdentity.size(); ++i)
            pair += (i == 0 ? "; the replaced ones are kept as " : " and ") + report.keptIdentity[i];
        lines.push_back(pair);
    }
    return lines;
}

std::string RestoreFailure(const RestoreReport& report) {
    return "ratiobooks-cli: " + report.failure;
}
