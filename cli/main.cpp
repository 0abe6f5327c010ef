// ratiobooks-cli: the credit store from the command line. Merges native .rbk files and eMule
// clients.met files in the order given and writes the result as a native file or an eMule file,
// or prints its report or its records.
//
// Exit status: 0 on success, 2 on a usage error, 1 when an input or the output failed; nothing
// is written then.

#include "Console.h"
#include "CreditJob.h"
#include "PeerAwareness.h"
#include "PeerFolders.h"
#include "PeersReport.h"
#include "Report.h"
#include "StandardInput.h"
#include "Version.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The names `export --format` takes.
const std::map<std::string, OutputFormat> kExportFormats = {
    {"new", OutputFormat::NewMet},
    {"old", OutputFormat::OldMet},
    {"trusted", OutputFormat::Trusted},
};

struct Arguments {
    std::vector<std::string> inputs;
    bool noTrusted = false;
    std::string trusted;
    bool keepPartial = false;
    std::string output;
    std::string format;
    bool force = false;
    bool json = false;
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
                  << "\"; the commands are merge, export, info, dump and peers\n"
                  << "Run with --help for more information.\n";
        return true;
    }
    return false;
}

// Whether eMule and aMule leave the clients.met written to `path` alone: false, after saying why,
// when a peer running in its folder would overwrite it or aMule there could not read it, unless
// `force` is set.
bool PeersAllowExport(const std::string& path, MetLayout layout, bool force) {
    const ExportCheck check = CheckExport(SystemPeers(), path, layout);
    std::string why;
    if (check.overwritingPeer)
        why = std::string(PeerName(*check.overwritingPeer)) +
              " is running and will overwrite this file when it next saves";
    else if (check.oldLayoutForAMule)
        why = "aMule reads only the new clients.met layout and will replace this file with an "
              "empty list";
    if (why.empty() || force)
        return true;
    std::cerr << "ratiobooks-cli: " << path << ": " << why
              << "; nothing written (--force writes it anyway)\n";
    return false;
}

// What the peers that load `path` will drop of the store, as a warning; nothing when nothing.
void WarnOfPeerDrops(const std::string& path, MetLayout layout, const CCreditStore& store) {
    const std::string report =
        PeerMessages::DropReport(ExportDrops(SystemPeers(), store, path, layout));
    if (report.empty())
        return;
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
}

// What each peer would drop of the store if it loaded it now (both read the new layout).
std::vector<PeerDrops> PeerDropsNow(const CCreditStore& store) {
    const std::int64_t now = SystemPeers().Now();
    return {CountPeerDrops(store, Peer::EMule, MetLayout::New, now),
            CountPeerDrops(store, Peer::AMule, MetLayout::New, now)};
}

// Fails the whole run when standard output could not take the report.
int Finish(std::ostream& out) {
    out.flush();
    if (out)
        return 0;
    std::cerr << "ratiobooks-cli: cannot write to standard output\n";
    return kExitFailure;
}

} // namespace

int main(int argc, char** argv) {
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

    CLI::App* exportCommand = app.add_subcommand(
        "export", "Write the merged store as an eMule clients.met or trusted.met");
    AddInputs(*exportCommand, args);
    exportCommand->add_option("--format", args.format, "new, old or trusted")
        ->required()
        ->check(CLI::IsMember(kExportFormats));
    exportCommand->add_option("-o,--output", args.output, "The file to write")->required();
    exportCommand->add_flag("--force", args.force,
                            "Write a clients.met even where eMule or aMule is running or aMule "
                            "cannot read it");

    CLI::App* info = app.add_subcommand("info", "Show the statistics of the merged store");
    AddInputs(*info, args);
    info->add_flag("--json", args.json, "Print JSON");

    CLI::App* dump = app.add_subcommand("dump", "Show every record of the merged store");
    AddInputs(*dump, args);
    dump->add_flag("--json", args.json, "Print JSON");

    CLI::App* peers = app.add_subcommand(
        "peers", "List the peers' configuration folders here and their credit files");
    peers->add_flag("--json", args.json, "Print JSON");

    if (NamesUnknownCommand(app, arguments.Count(), arguments.Values()))
        return kExitUsage;
    try {
        app.parse(arguments.Count(), arguments.Values());
    } catch (const CLI::ParseError& e) {
        // Help and version end here too, with status 0.
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (std::count_if(args.inputs.begin(), args.inputs.end(), NamesStandardInput) > 1) {
        std::cerr << "ratiobooks-cli: standard input can be read only once\n";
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

    InputOptions options;
    options.importTrusted = !args.noTrusted;
    options.keepPartial = args.keepPartial;
    options.trustedPath = args.trusted;
    CCreditJob job(options, std::cerr, StandardErrorIsTerminal());

    const bool writesFile = merge->parsed() || exportCommand->parsed();
    if (!job.MergeInputs(args.inputs)) {
        if (writesFile)
            std::cerr << "ratiobooks-cli: nothing written\n";
        return kExitFailure;
    }

    if (writesFile) {
        const OutputFormat format =
            merge->parsed() ? OutputFormat::Native : kExportFormats.at(args.format);
        // The clients.met layouts are what eMule and aMule load.
        const std::optional<MetLayout> layout =
            format == OutputFormat::NewMet   ? std::optional(MetLayout::New)
            : format == OutputFormat::OldMet ? std::optional(MetLayout::Old)
                                             : std::nullopt;
        if (layout && !PeersAllowExport(args.output, *layout, args.force))
            return kExitFailure;
        if (!job.WriteOutput(format, args.output))
            return kExitFailure;
        if (layout)
            WarnOfPeerDrops(args.output, *layout, job.Store());
        return 0;
    }

    try {
        if (info->parsed()) {
            if (args.json)
                std::cout << InfoJson(job.Stats(), PeerDropsNow(job.Store())).dump(2) << '\n';
            else
                WriteInfoText(std::cout, job.Stats(), PeerDropsNow(job.Store()));
        } else if (args.json) {
            WriteDumpJson(std::cout, job.Store());
        } else {
            WriteDumpText(std::cout, job.Store());
        }
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "ratiobooks-cli: out of memory while printing\n";
        return kExitFailure;
    }
    return Finish(std::cout);
}
