#include "experiment/Batch.h"

#include "experiment/Merge.h"
#include "experiment/Options.h"
#include "experiment/Output.h"
#include "experiment/Report.h"
#include "experiment/ScenarioFile.h"
#include "experiment/Shard.h"
#include "experiment/Sweep.h"
#include "model/Simulacia.h"
#include "random/Generator.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

namespace {

constexpr const char* programName = "rendova-batch: ";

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

// An error text on one line: a trace chain "Trace:" CR cause CR "in" CR place CR place
// becomes "Trace: cause in place, place"; any other carriage return a blank.
std::string oneLine(std::string Text)
{
    constexpr std::string_view head = "Trace:\r";
    constexpr std::string_view in = "\rin\r";
    if (const std::size_t at = Text.rfind(in); Text.starts_with(head) && at != std::string::npos) {
        std::string line = "Trace: " + Text.substr(head.size(), at - head.size()) + " in ";
        for (const char c : Text.substr(at + in.size()))
            line += c == '\r' ? std::string(", ") : std::string(1, c);
        Text = line;
    }
    for (char& c : Text)
        if (c == '\r')
            c = ' ';
    return Text;
}

// Raises UsageError when Path + ".part", where a checkpoint is first written, cannot be
// created; leaves nothing behind.
void requireWritable(const std::string& Path)
{
    const std::string part = Path + ".part";
    std::ofstream probe(part, std::ios::binary | std::ios::trunc);
    if (!probe)
        throw UsageError("cannot write '" + part + "' for --checkpoint: " + std::strerror(errno));
    probe.close();
    std::remove(part.c_str());
}

// Makes the report's directory (with its parents) unless it exists; raises UsageError
// when that fails or Dir is not a directory.
void prepareReportDir(const std::string& Dir)
{
    std::error_code ec;
    std::filesystem::create_directories(Dir, ec);
    if (!ec && !std::filesystem::is_directory(Dir, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        throw UsageError("cannot write '" + Dir + "' for --report: " + ec.message());
}

// The points to run, each with its scenario resolved; raises ScenarioError.
std::vector<PointResult> resolvePoints(const BatchOptions& Options)
{
    std::vector<SweepAxis> axes;
    for (const std::string& sweep : Options.Sweeps)
        axes.push_back(ParseSweep(sweep));
    const ScenarioReader reader = ScenarioReader::FromFile(Options.Scenario.File);
    std::vector<PointResult> points;
    for (const SweepPoint& p : SweepGrid(axes)) {
        std::vector<ScenarioOverride> overrides;
        for (const std::string& set : Options.Scenario.Sets)
            overrides.push_back({set, "--set"});
        overrides.insert(overrides.end(), p.Overrides.begin(), p.Overrides.end());
        points.push_back({p.Values, reader.Resolve(overrides), {}});
    }
    return points;
}

} // namespace

int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress, const ReportWriter& Report)
{
    if (!Args.empty() && Args.front() == "merge")
        return RunMerge({Args.begin() + 1, Args.end()}, Out, Err);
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

    RegisterReplicationClasses();
    // A checkpoint to resume is read whole before anything else happens; it decides the
    // days, the seeding and the scenario.
    std::optional<SavedReplication> resumed;
    if (!options.ResumePath.empty()) {
        try {
            resumed = LoadReplication(options.ResumePath);
        } catch (const std::exception& e) {
            Err << programName << options.ResumePath << ": " << oneLine(e.what()) << '\n';
            return 2;
        }
        options.Days = resumed->Progress->Horizon / UnitsPerDay;
        options.Mode = resumed->Progress->Mode;
    }

    BatchSummary summary;
    summary.Days = options.Days;
    try {
        if (resumed)
            summary.Points = {PointResult{{}, resumed->Depot->Scenario, {}}};
        else
            summary.Points = resolvePoints(options);
    } catch (const ScenarioError& e) {
        Err << programName << e.what() << '\n';
        return 2;
    }
    if (options.PrintScenario) {
        Out << ScenarioToml(summary.Points.front().Scenario, ScenarioKeys::Every);
        Out.flush();
        return Out ? 0 : 1;
    }
    const auto runs = static_cast<std::int64_t>(summary.Points.size()) * options.Replications;
    if (runs > MaxReplications) {
        Err << programName << "a sweep of " << summary.Points.size() << " points of "
            << options.Replications << " replications exceeds " << MaxReplications
            << " replications in all\n"
            << UsageText();
        return 2;
    }
    for (const std::string& sweep : options.Sweeps)
        summary.SweepKeys.push_back(ParseSweep(sweep).Key);
    const bool sweeping = !summary.SweepKeys.empty();
    summary.Mode = options.Mode.value_or(sweeping || options.Shard ? Seeding::PerReplication
                                                                   : Seeding::Consecutive);
    const ReplicationBlock block = options.Shard ? ShardBlock(*options.Shard, options.Replications)
                                                 : ReplicationBlock{1, options.Replications};
    const auto toRun = static_cast<std::int64_t>(summary.Points.size()) * block.Size();

    std::unique_ptr<Output> csv, json, trace;
    try {
        csv = std::make_unique<Output>(options.CsvPath, "--csv", Out);
        json = std::make_unique<Output>(options.JsonPath, "--json", Out);
        trace = std::make_unique<Output>(options.TracePath, "--trace", Out);
        if (options.CheckpointAt)
            requireWritable(options.CheckpointPath);
        if (!options.ReportDir.empty()) {
            if (!Report)
                throw UsageError("--report is not available in this program");
            prepareReportDir(options.ReportDir);
        }
    } catch (const UsageError& e) {
        Err << programName << e.what() << '\n' << UsageText();
        return 2;
    }

    if (options.GlobalSeed)
        SetGlobalSeed(*options.GlobalSeed);
    // Loading a checkpoint set the generator to its saved state.
    summary.StartSeed = resumed ? resumed->Progress->StartSeed : GlobalSeed;
    const tSimTime horizon = options.Days * UnitsPerDay;
    std::optional<CheckpointPlan> checkpoint;
    if (options.CheckpointAt)
        checkpoint = CheckpointPlan{SecondsToUnits(*options.CheckpointAt), options.CheckpointPath,
                                    summary.StartSeed, summary.Mode};
    std::unique_ptr<TraceWriter> traceWriter;
    if (*trace)
        traceWriter = std::make_unique<TraceWriter>(**trace);

    // Filled only for a report: without one, the replications collect nothing for charts.
    std::vector<PointCharts> charts(options.ReportDir.empty() ? 0 : summary.Points.size());

    ProgressBar bar(Err, Progress, toRun);
    std::size_t point = 0; // the point running, from 1; 0 outside
    std::int64_t n = 0;    // the replication running, from 1; 0 outside
    try {
        if (*csv)
            WriteCsvHeader(**csv, summary.SweepKeys);
        const auto started = std::chrono::steady_clock::now();
        std::int64_t done = 0;
        for (point = 1; point <= summary.Points.size(); ++point) {
            PointResult& p = summary.Points[point - 1];
            const std::string columns = CsvPointColumns(point, p.Values);
            for (n = block.First; n <= block.Last; ++n) {
                // A resumed replication goes on from the generator state it was saved with.
                if (summary.Mode == Seeding::PerReplication && !resumed)
                    SetGlobalSeed(
                        ReplicationSeed(summary.StartSeed, static_cast<std::uint64_t>(n)));
                if (*trace) {
                    **trace << "# ";
                    if (sweeping)
                        **trace << "point " << point << ' ';
                    **trace << "replication " << n << '\n';
                }
                RowSink rows;
                if (*csv)
                    rows = [&csv, &columns, n](const LokoMilestones& row) {
                        WriteCsvRow(**csv, columns, n, row);
                    };
                if (resumed)
                    p.Records.push_back(
                        ResumeReplication(std::move(*resumed), rows, traceWriter.get()));
                else
                    p.Records.push_back(
                        RunReplication(p.Scenario, horizon, rows, traceWriter.get(),
                                       checkpoint ? &*checkpoint : nullptr,
                                       charts.empty() ? nullptr : &charts[point - 1]));
                bar.Update(++done);
            }
        }
        point = 0;
        n = 0;
        summary.WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bar.Clear();

        bool written = csv->Close() && trace->Close();
        const bool stdoutTaken =
            options.CsvPath == "-" || options.JsonPath == "-" || options.TracePath == "-";
        if (options.Shard) {
            if (!stdoutTaken)
                WriteShardNote(Out, summary, options.Replications, *options.Shard);
            WriteShard(**json, summary, options.Replications, *options.Shard);
        } else {
            if (!stdoutTaken)
                WriteSummaryTable(Out, summary);
            if (*json)
                WriteJson(**json, summary);
        }
        written = json->Close() && written;
        if (!charts.empty())
            Report(options.ReportDir, summary, charts);
        Out.flush();
        if (!written || !Out) {
            Err << programName << "an output could not be written completely\n";
            return 1;
        }
    } catch (const std::exception& e) {
        bar.Clear();
        Err << programName;
        if (n > 0) {
            if (sweeping)
                Err << "point " << point << ' ';
            Err << "replication " << n << " failed: ";
        } else {
            Err << "writing the outputs failed: ";
        }
        Err << e.what() << '\n';
        return 1;
    }
    return 0;
}
