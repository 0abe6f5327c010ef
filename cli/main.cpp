// ratiobooks-cli: the credit store from the command line. Merges native .rbk files and eMule
// clients.met files in the order given and writes the result as a native file or an eMule file,
// or prints its report or its records.
//
// Exit status: 0 on success, 2 on a usage error, 1 when an input or the output failed; nothing
// is written then.

#include "ByteFile.h"
#include "BackupLines.h"
#include "ClientListing.h"
#include "Console.h"
#include "CreditBackup.h"
#include "CreditJob.h"
#include "FileKinds.h"
#include "Messages.h"
#include "PeerAwareness.h"
#include "PeerFolders.h"
#include "PeersReport.h"
#include "Replacement.h"
#include "Report.h"
#include "StandardInput.h"
#include "Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The names `export --format` takes, from the export table.
std::vector<std::string> ExportFormatChoices() {
    std::vector<std::string> names;
    names.reserve(kExportFormats.size());
    for (const ExportFormat& format : kExportFormats)
        names.emplace_back(format.cliName);
    return names;
}

struct Arguments {
    std::vector<std::string> inputs;
    bool noTrusted = false;
    std::string trusted;
    bool keepPartial = false;
    bool keepLarger = false;
    std::string output;
    std::string format;
    bool force = false;
    bool json = false;
    std::vector<std::string> folders; // backup
    std::string into;
    unsigned keep = BackupOptions{}.keep;
    std::string backup; // restore
    std::string to;
    bool identity = false;
    std::string sort;
    bool reverse = false;
    std::optional<std::size_t> limit;
    PruneRule prune;
};

void AddInputs(CLI::App& command, Arguments& args) {
    command
        .add_option("INPUT", args.inputs,
                    "Credit files to merge, in this order (.rbk or clients.met; - for standard "
                    "input)")
        ->required();
    CLI::Option* noTrusted = command.add_flag(
        "--no-trusted", args.noTrusted,
        "Do not take TIP values from the trusted.met beside an old-layout clients.met");
    command
        .add_option("--trusted", args.trusted,
                    "Take the TIP values of the old-layout clients.met from this file instead")
        ->excludes(noTrusted);
    command.add_flag("--keep-partial", args.keepPartial,
                     "Keep the records read before the end of a truncated input");
    command.add_flag("--keep-larger", args.keepLarger,
                     "Keep the larger totals of two copies of a record, not the newer copy's "
                     "(for restoring a backup over a file that lost its credits)");
}

// A first word that names no command would otherwise be taken for a stray argument, and the
// user told only that a command is required.
bool NamesUnknownCommand(CLI::App& app, int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            continue; // --help, --version and mistakes CLI11 reports itself
        for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
            if (command->get_name() == word)
                return false;
        }
        std::cerr << "ratiobooks-cli: unknown command \"" << word
                  << "\"; the commands are merge, prune, export, info, dump, peers, backup and "
                  << "restore\n"
                  << "Run with --help for more information.\n";
        return true;
    }
    return false;
}

void Refuse(const std::string& path, const std::string& why) {
    std::cerr << "ratiobooks-cli: " << path << ": " << why << '\n';
}

// Whether eMule and aMule leave the clients.met written to `path` alone: false, after saying why
// and what to do, when a peer running in its folder would overwrite it or aMule there could not
// read it, unless `force` is set.
bool PeersAllowExport(const std::string& path, const ExportCheck& check, bool force) {
    if (force)
        return true;
    if (check.overwritingPeer) {
        const std::string peer = PeerName(*check.overwritingPeer);
        Refuse(path, PeerMessages::Running(*check.overwritingPeer) + "; nothing written. Stop " +
                         peer +
                         ", then export again (with --force the "
                         "file is written, and " +
                         peer + " overwrites it when it next saves)");
        return false;
    }
    if (check.uncheckedPeer) {
        Refuse(path, "whether " + std::string(PeerName(*check.uncheckedPeer)) +
                         " is running here could not be checked (its lock file cannot be read); "
                         "nothing written (--force writes it anyway)");
        return false;
    }
    if (check.oldLayoutForAMule) {
        Refuse(path, "aMule reads only the new clients.met layout and will replace this file "
                     "with an empty list; nothing written (--force writes it anyway)");
        return false;
    }
    return true;
}

// Whether the output may replace what is at `path` now: false, after saying why, when it is a
// file of another kind or a clients.met with credit the store lacks, unless `force` is set.
bool MayReplace(const ReplaceCheck& check, const std::string& path, FileKind kind, bool force) {
    if (!force && check.otherKind) {
        Refuse(path,
               std::string("is not ") + KindName(kind) + "; nothing written (--force replaces it)");
        return false;
    }
    if (!force && check.richerClients > 0) {
        Refuse(path, Messages::HoldsRicherClients(check.richerClients) +
                         "; nothing written (--force replaces it)");
        return false;
    }
    return true;
}

// A merge writes a native file: never into a peer's own file, nor over a file of another kind,
// whatever --force says. False after saying so.
bool MergeOutputAllowed(const std::string& path, const std::string& command) {
    // Judged as the file the write would reach: a link named out.rbk may lead to a clients.met.
    const std::string written = WrittenPath(path);
    const ExistingFile existing = ExamineExisting(written);
    const bool peerFile = IsPeerFile(written);
    if (!peerFile && ReplacesWithoutAsking(existing, FileKind::Native))
        return true;
    Refuse(path, command + " writes only native .rbk files, and this is " +
                     (peerFile ? "a file eMule and aMule read" : "a file of another kind") +
                     "; nothing written (export --format new writes a clients.met)");
    return false;
}

// What the peers that load an export will drop of it, and what the export did to the records'
// SUI, as warnings; nothing when nothing.
void WarnOfPeerDrops(const std::vector<PeerDrops>& drops, const ExportSui& sui) {
    const std::string report = PeerMessages::DropReport(drops);
    const auto warnOfSui = [&sui] {
        for (const std::string& paragraph : PeerMessages::SuiParagraphs(sui))
            std::cerr << "ratiobooks-cli: warning: " << paragraph << '\n';
    };
    if (report.empty()) {
        warnOfSui();
        return;
    }
    // Every line after the first indented under it, blank lines left blank.
    std::string text;
    for (std::size_t start = 0; start <= report.size();) {
        auto end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(start, end - start);
        text += start == 0 ? line : "\n" + (line.empty() ? line : "  " + line);
        start = end + 1;
    }
    std::cerr << "ratiobooks-cli: warning: " << text << '\n';
    warnOfSui();
}

// An export's steps as the command line takes them (RunExport): a refusal for each reason not
// to write unless --force, a line for the kept copy, the peers' warnings after the write.
class CCliExportSteps : public IExportSteps {
  public:
    CCliExportSteps(CCreditJob& job, bool force) : job_(job), force_(force) {}

    bool MayWrite(const std::string& path, FileKind kind, const ReplaceCheck& replace,
                  const ExportCheck& peers) override {
        return MayReplace(replace, path, kind, force_) && PeersAllowExport(path, peers, force_);
    }
    bool Write(const std::string& path, const std::function<FileOutcome()>& write) override {
        return job_.RunWrite(path, write);
    }
    void Kept(const std::string& path, const std::string& copy) override {
        std::cerr << "ratiobooks-cli: " << path << ": the file it replaces is kept as " << copy
                  << '\n';
    }
    void Written(const std::vector<PeerDrops>& drops, const ExportSui& sui) override {
        WarnOfPeerDrops(drops, sui);
    }

  private:
    CCreditJob& job_;
    bool force_;
};

// Each folder given, or every one found here; the folder's peer from what lies in it.
std::vector<PeerFolder> FoldersToBackUp(const std::vector<std::string>& given) {
    if (given.empty())
        return FindPeerFolders();
    std::vector<PeerFolder> folders;
    for (const std::string& folder : given) {
        const std::string path = AsFolder(folder);
        folders.push_back({IsAMuleConfigFolder(path) ? Peer::AMule : Peer::EMule, path});
    }
    return folders;
}

int BackUp(const Arguments& args) {
    const std::vector<PeerFolder> folders = FoldersToBackUp(args.folders);
    if (folders.empty()) {
        std::cerr << "ratiobooks-cli: no configuration folder of eMule or aMule found here "
                     "(ratiobooks-cli peers lists where it looks); nothing backed up\n";
        return kExitFailure;
    }
    BackupOptions options;
    options.keep = args.keep;
    bool all = true;
    for (const PeerFolder& place : folders) {
        const BackupReport report = BackUpFolder(place, args.into, options, SystemPeers().Now());
        const PrintedLine line = BackupLine(report);
        (line.failure ? std::cerr : std::cout) << line.text << '\n' << std::flush;
        all = all && report.Succeeded();
    }
    return all ? 0 : kExitFailure;
}

int Restore(const Arguments& args) {
    const RestoreReport report = RestoreBackup(args.backup, args.to, args.identity, SystemPeers());
    if (!report.written) {
        std::cerr << RestoreFailure(report) << '\n';
        return kExitFailure;
    }
    for (const std::string& line : RestoreLines(report))
        std::cout << line << '\n';
    std::cout.flush();
    if (!report.failure.empty()) {
        std::cerr << RestoreFailure(report) << '\n';
        return kExitFailure;
    }
    WarnOfPeerDrops(report.drops, report.sui);
    return 0;
}

// What each peer would make now of a new-layout export of the store (both read it) and of each
// clients.met input as given.
PeerForecast ForecastNow(const CCreditStore& store, CInputLoads& loads) {
    const std::int64_t now = SystemPeers().Now();
    PeerForecast forecast;
    forecast.exportDrops = {CountPeerDrops(store, Peer::EMule, MetLayout::New, now),
                            CountPeerDrops(store, Peer::AMule, MetLayout::New, now)};
    forecast.exportSui = CountExportSui(store, MetLayout::New, now);
    for (CInputLoads::Input& input : loads.inputs)
        forecast.inputs.push_back(
            {input.name, {input.load.Result(Peer::EMule), input.load.Result(Peer::AMule)}});
    return forecast;
}

// Fails the whole run when standard output could not take the report.
int Finish(std::ostream& out) {
    out.flush();
    if (out)
        return 0;
    std::cerr << "ratiobooks-cli: cannot write to standard output\n";
    return kExitFailure;
}

int Run(int argc, char** argv) {
    PrepareConsoleOutput();
    CConsoleArguments arguments(argc, argv);
    CLI::App app{"Merges, converts and shows eMule client credit files.", "ratiobooks-cli"};
    app.set_version_flag("--version", std::string("ratiobooks-cli ") + kVersionText);
    app.require_subcommand(1);
    // On Windows CLI11 would take "/x" for an option; a path may start with a slash there too.
    app.allow_windows_style_options(false);

    Arguments args;
    CLI::App* merge = app.add_subcommand("merge", "Write the merged store as a native .rbk file");
    AddInputs(*merge, args);
    merge->add_option("-o,--output", args.output, "The .rbk file to write")->required();

    CLI::App* prune = app.add_subcommand(
        "prune", "Write the merged store without the records chosen as a native .rbk file");
    AddInputs(*prune, args);
    prune->add_option("-o,--output", args.output, "The .rbk file to write")->required();
    prune->add_flag("--expired", args.prune.expired,
                    "Remove the records last seen more than 150 days ago");
    prune->add_flag("--no-transfers", args.prune.noTransfers,
                    "Remove the records with nothing uploaded or downloaded");
    prune->add_flag("--damaged", args.prune.damaged,
                    "Remove the records whose SUI size is above 80");

    CLI::App* exportCommand = app.add_subcommand(
        "export", "Write the merged store as an eMule clients.met or trusted.met");
    AddInputs(*exportCommand, args);
    exportCommand->add_option("--format", args.format, ExportFormatNames())
        ->required()
        ->check(CLI::IsMember(ExportFormatChoices()));
    exportCommand->add_option("-o,--output", args.output, "The file to write")->required();
    exportCommand->add_flag("--force", args.force,
                            "Write even where eMule or aMule is running or aMule cannot read "
                            "it, over a file of another kind, or over a clients.met with credit "
                            "the collection lacks");

    CLI::App* info = app.add_subcommand("info", "Show the statistics of the merged store");
    AddInputs(*info, args);
    info->add_flag("--json", args.json, "Print JSON");

    CLI::App* dump = app.add_subcommand("dump", "Show every record of the merged store");
    AddInputs(*dump, args);
    dump->add_flag("--json", args.json, "Print JSON");
    dump->add_option("--sort", args.sort, "Sort by this column of the clients view")
        ->check(CLI::IsMember(SortKeys()));
    dump->add_flag("--reverse", args.reverse, "The other way round");
    dump->add_option("--limit", args.limit, "Print at most this many records");

    CLI::App* peers = app.add_subcommand(
        "peers", "List the peers' configuration folders here and their credit files");
    peers->add_flag("--json", args.json, "Print JSON");

    CLI::App* backup = app.add_subcommand(
        "backup", "Merge each peer folder's clients.met into its newest backup in a new dated "
                  ".rbk file, with the identity pair beside it");
    backup->add_option("FOLDER", args.folders,
                       "Configuration folders of eMule or aMule (default: every one that peers "
                       "finds)");
    backup->add_option("--into", args.into, "The folder the backups are kept in")->required();
    backup->add_option("--keep", args.keep, "How many backups of each folder are kept (30)")
        ->check(CLI::PositiveNumber);

    CLI::App* restore = app.add_subcommand(
        "restore", "Merge a folder's clients.met with a backup and write it there in the new "
                   "layout");
    restore->add_option("BACKUP", args.backup, "The .rbk backup to put back")->required();
    restore->add_option("--to", args.to, "The configuration folder of eMule or aMule")
        ->required();
    restore->add_flag("--identity", args.identity,
                      "Put back the backup's preferences.dat and cryptkey.dat too (both, and only "
                      "when the folder's differ; the replaced ones are kept)");

    if (NamesUnknownCommand(app, arguments.Count(), arguments.Values()))
        return kExitUsage;
    try {
        app.parse(arguments.Count(), arguments.Values());
    } catch (const CLI::ParseError& e) {
        // Help and version end here too, with status 0.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (prune->parsed() && !args.prune.Any()) {
        std::cerr << "ratiobooks-cli: prune needs --expired, --no-transfers or --damaged\n";
        return kExitUsage;
    }
    if (std::count_if(args.inputs.begin(), args.inputs.end(), NamesStandardInput) > 1) {
        std::cerr << "ratiobooks-cli: standard input can be read only once\n";
        return kExitUsage;
    }
    if (!args.trusted.empty() && NamesStandardInput(args.trusted)) {
        std::cerr << "ratiobooks-cli: --trusted takes a file; standard input is not read there\n";
        return kExitUsage;
    }

    if (peers->parsed()) {
        std::vector<PeerFolderReport> folders;
        for (const PeerFolder& place : FindPeerFolders())
            folders.push_back(ReportPeerFolder(place, SystemPeers()));
        if (args.json)
            std::cout << PeersJson(folders).dump(2) << '\n';
        else
            WritePeersText(std::cout, folders);
        return Finish(std::cout);
    }

    if (backup->parsed())
        return BackUp(args);
    if (restore->parsed())
        return Restore(args);

    InputOptions options;
    options.importTrusted = !args.noTrusted;
    options.keepPartial = args.keepPartial;
    options.trustedPath = args.trusted;
    options.keepLarger = args.keepLarger;
    CCreditJob job(options, std::cerr, StandardErrorIsTerminal());

    const bool writesNative = merge->parsed() || prune->parsed();
    const bool writesFile = writesNative || exportCommand->parsed();
    if (writesNative && !MergeOutputAllowed(args.output, merge->parsed() ? "merge" : "prune"))
        return kExitFailure;
    CInputLoads inputLoads(SystemPeers().Now());
    if (info->parsed())
        job.WatchInputs(inputLoads);
    if (!job.MergeInputs(args.inputs)) {
        if (writesFile)
            std::cerr << "ratiobooks-cli: nothing written\n";
        return kExitFailure;
    }

    if (prune->parsed()) {
        const std::uint32_t before = job.Store().GetCount();
        const std::int64_t now = SystemPeers().Now();
        const std::size_t removed = job.Remove(
            [&args, now](const CreditRecord& record) { return args.prune.Removes(record, now); });
        std::cerr << "ratiobooks-cli: removed " << removed << " of " << before
                  << (before == 1 ? " client\n" : " clients\n");
    }
    // A merge's output was checked before the inputs were read.
    if (writesNative)
        return job.SaveNative(args.output) ? 0 : kExitFailure;
    if (exportCommand->parsed()) {
        CCliExportSteps steps(job, args.force);
        return job.Export(*ExportFormatNamed(args.format), args.output, steps) ? 0 : kExitFailure;
    }

    try {
        if (info->parsed()) {
            const PeerForecast forecast = ForecastNow(job.Store(), inputLoads);
            if (args.json)
                std::cout << InfoJson(job.Stats(), job.Lowered(), forecast).dump(2) << '\n';
            else
                WriteInfoText(std::cout, job.Stats(), job.Lowered(), forecast);
        } else {
            DumpOrder order;
            if (!args.sort.empty())
                order.sort = ClientColumnByKey(args.sort);
            order.reverse = args.reverse;
            order.limit = args.limit;
            const auto records = DumpRecords(job.Store(), order, SystemPeers().Now());
            if (args.json)
                WriteDumpJson(std::cout, records);
            else
                WriteDumpText(std::cout, records);
        }
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "ratiobooks-cli: out of memory while printing\n";
        return kExitFailure;
    }
    return Finish(std::cout);
}

} // namespace

int main(int argc, char** argv) {
    // What no step handles (a system error of the file layer, memory) ends the run with its
    // reason instead of an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "ratiobooks-cli: " << e.what() << '\n';
        return kExitFailure;
    }
}
