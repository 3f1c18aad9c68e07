#include "charts/ReportPage.h"
#include "experiment/files/SameFile.h"
#include "experiment/files/Text.h"
#include "experiment/results/ReportPage.h"
#include "experiment/tool/Signals.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

namespace {

constexpr const char* about =
    "Draws the report of an experiment from its summary JSON, as a model's tool writes it\n"
    "with --report or --charts (and merge with --report, or --json of shards run with\n"
    "--charts): DIR/index.html with the run, the scenario, the summary and the charts, each\n"
    "chart also as DIR/NAME.svg and DIR/NAME.png.  The page opens offline.";

constexpr const char* footer =
    "Exit status: 0 done, 1 a file could not be written, 2 bad command line or summary.\n"
    "\n"
    "Example: a report of a run kept for later, drawn on a machine with Qt:\n"
    "  rendova-batch --replications 20 --charts --json day.json\n"
    "  rendova-report day.json report";

} // namespace

int main(int argc, char** argv)
{
    const std::string program = ReportProgramName;
    // Nothing to stop but the drawing: a signal removes the temporaries and ends it.
    const StopOnSignals signals(program, true);
    std::string summary;
    std::string dir;
    std::string shownAs;
    CLI::App app(about, program);
    app.add_option("SUMMARY", summary, "the summary JSON with its chart figures")
        ->required()
        ->type_name("");
    app.add_option("DIR", dir, "the report's directory (made when missing)")
        ->required()
        ->type_name("");
    app.add_option("--as", shownAs,
                   "the name messages give DIR (a model's tool has the report drawn\n"
                   "into a temporary folder that then takes the name)")
        ->type_name("NAME");
    app.footer(footer);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << program << ": " << Printable(e.what(), 200) << "; see " << program
                  << " --help\n";
        return 2;
    }
    if (const std::string clash =
            FileClash({{"the summary", summary, {}}}, {{"DIR", dir, IsDrawnReportFile}});
        !clash.empty()) {
        std::cerr << program << ": " << clash << '\n';
        return 2;
    }
    // A message names DIR as the caller knows it.
    auto shown = [&](std::string Text) {
        for (std::size_t at = 0; !shownAs.empty() && (at = Text.find(dir, at)) != std::string::npos;
             at += shownAs.size())
            Text.replace(at, dir.size(), shownAs);
        return Text;
    };

    ReportData data;
    try {
        data = ReadReportData(summary);
    } catch (const ReportDataError& e) {
        std::cerr << program << ": " << e.what() << '\n';
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::cerr << program << ": cannot write '" << PrintablePath(shown(dir))
                  << "': " << ec.message() << '\n';
        return 1;
    }
    const auto application = OffscreenApplication(argc, argv);
    try {
        WriteReport(dir, data);
    } catch (const std::runtime_error& e) {
        std::cerr << program << ": " << Printable(shown(e.what()), PathLimit + 80) << '\n';
        return 1;
    }
    return 0;
}
