#include "experiment/Batch.h"

#include "experiment/Options.h"
#include "experiment/Report.h"
#include "experiment/ScenarioFile.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>

namespace {

constexpr const char* programName = "rendova-batch: ";

// An output named on the command line: standard output for "-", else a file.
class Output {
public:
    // Raises UsageError naming Option when the file cannot be opened.
    Output(const std::string& Path, const char* Option, std::ostream& Stdout)
    {
        if (Path.empty())
            return;
        if (Path == "-") {
            stream = &Stdout;
            return;
        }
        file = std::make_unique<std::ofstream>(Path, std::ios::binary | std::ios::trunc);
        if (!*file)
            throw UsageError("cannot write '" + Path + "' for " + Option + ": " +
                             std::strerror(errno));
        stream = file.get();
    }

    explicit operator bool() const noexcept { return stream != nullptr; }
    std::ostream& operator*() const noexcept { return *stream; }

    // False when a write failed.  Never throws, also for a stream that reports
    // failures by exceptions.
    bool Close() noexcept
    {
        if (!stream)
            return true;
        try {
            stream->flush();
            bool ok = static_cast<bool>(*stream);
            if (file) {
                file->close();
                ok = ok && !file->fail();
            }
            return ok;
        } catch (...) {
            return false;
        }
    }

private:
    std::unique_ptr<std::ofstream> file;
    std::ostream* stream = nullptr;
};

// A bar on the terminal's standard error, redrawn when it grows by a step.
class ProgressBar {
public:
    ProgressBar(std::ostream& Err, bool On, std::int64_t Total) : err(Err), on(On), total(Total) {}

    void Update(std::int64_t Done)
    {
        if (!on)
            return;
        const std::int64_t filled = Done * width / total;
        if (filled == shown && Done != total)
            return;
        shown = filled;
        err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << Done << '/'
            << total << std::flush;
    }

    void Clear()
    {
        if (on && shown >= 0)
            err << '\r' << std::string(80, ' ') << '\r' << std::flush;
    }

private:
    static constexpr std::int64_t width = 40;
    std::ostream& err;
    bool on;
    std::int64_t total;
    std::int64_t shown = -1;
};

} // namespace

int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress)
{
    BatchOptions options;
    try {
        options = ParseOptions(Args);
    } catch (const UsageError& e) {
        Err << programName << e.what() << '\n' << UsageText();
        return 2;
    }
    if (options.Help) {
        Out << UsageText();
        return 0;
    }
    DepotScenario scenario;
    try {
        scenario = ResolveScenario(options.Scenario);
    } catch (const ScenarioError& e) {
        Err << programName << e.what() << '\n';
        return 2;
    }
    if (options.PrintScenario) {
        Out << ScenarioToml(scenario);
        Out.flush();
        return Out ? 0 : 1;
    }
    std::unique_ptr<Output> csv, json, trace;
    try {
        csv = std::make_unique<Output>(options.CsvPath, "--csv", Out);
        json = std::make_unique<Output>(options.JsonPath, "--json", Out);
        trace = std::make_unique<Output>(options.TracePath, "--trace", Out);
    } catch (const UsageError& e) {
        Err << programName << e.what() << '\n' << UsageText();
        return 2;
    }

    if (options.GlobalSeed)
        SetGlobalSeed(*options.GlobalSeed);
    BatchSummary summary;
    summary.Days = options.Days;
    summary.Scenario = scenario;
    summary.StartSeed = GlobalSeed;
    const tSimTime horizon = options.Days * UnitsPerDay;
    std::unique_ptr<TraceWriter> traceWriter;
    if (*trace)
        traceWriter = std::make_unique<TraceWriter>(**trace);

    ProgressBar bar(Err, Progress, options.Replications);
    std::int64_t n = 0; // the replication running, 0 outside
    try {
        if (*csv)
            WriteCsvHeader(**csv);
        const auto started = std::chrono::steady_clock::now();
        for (n = 1; n <= options.Replications; ++n) {
            if (*trace)
                **trace << "# replication " << n << '\n';
            RowSink rows;
            if (*csv)
                rows = [&csv, n](const LokoMilestones& row) { WriteCsvRow(**csv, n, row); };
            summary.Results.push_back(RunReplication(scenario, horizon, rows, traceWriter.get()));
            bar.Update(n);
        }
        n = 0;
        summary.WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bar.Clear();

        bool written = csv->Close() && trace->Close();
        const bool stdoutTaken =
            options.CsvPath == "-" || options.JsonPath == "-" || options.TracePath == "-";
        if (!stdoutTaken)
            WriteSummaryTable(Out, summary);
        if (*json)
            WriteJson(**json, summary);
        written = json->Close() && written;
        Out.flush();
        if (!written || !Out) {
            Err << programName << "an output could not be written completely\n";
            return 1;
        }
    } catch (const std::exception& e) {
        bar.Clear();
        Err << programName;
        if (n > 0)
            Err << "replication " << n << " failed: ";
        else
            Err << "writing the outputs failed: ";
        Err << e.what() << '\n';
        return 1;
    }
    return 0;
}
