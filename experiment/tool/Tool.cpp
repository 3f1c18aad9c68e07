#include "experiment/tool/Tool.h"

#include "experiment/files/InputFile.h"
#include "experiment/files/Output.h"
#include "experiment/files/Text.h"
#include "experiment/results/ReportPage.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Replication.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/Sweep.h"
#include "experiment/shards/Merge.h"
#include "experiment/shards/Shard.h"
#include "experiment/tool/Options.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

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
    return Printable(Text, 1000);
}

// Raises UsageError when Path + ".part", where a checkpoint is first written, cannot be
// created, or Path is a directory; leaves nothing behind.
void requireWritable(const std::string& Path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(Path, ec))
        throw UsageError("cannot write '" + PrintablePath(Path) +
                         "' for --checkpoint: Is a directory");
    if (std::filesystem::exists(Path, ec) && !std::filesystem::is_regular_file(Path, ec))
        return; // written in place
    const std::string part = Path + ".part";
    std::ofstream probe(part, std::ios::binary | std::ios::trunc);
    if (!probe)
        throw UsageError("cannot write '" + PrintablePath(part) +
                         "' for --checkpoint: " + std::strerror(errno));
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
        throw UsageError("cannot write '" + PrintablePath(Dir) + "' for --report: " + ec.message());
}

// Raises UsageError when two of the named outputs are one file.
void requireDistinct(const std::vector<std::pair<std::string, std::string>>& Outputs)
{
    auto same = [](const std::string& A, const std::string& B) {
        std::error_code ec;
        if (std::filesystem::equivalent(A, B, ec))
            return true;
        const auto a = std::filesystem::weakly_canonical(A, ec);
        const auto b = std::filesystem::weakly_canonical(B, ec);
        return ec ? A == B : a == b;
    };
    for (std::size_t i = 0; i < Outputs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto& [optionA, pathA] = Outputs[j];
            const auto& [optionB, pathB] = Outputs[i];
            if (pathA.empty() || pathB.empty() || pathA == "-" || pathB == "-")
                continue;
            if (same(pathA, pathB))
                throw UsageError(optionA + " and " + optionB + " name the same file '" +
                                 PrintablePath(pathB) + "'");
        }
}

// The points to run, each with its scenario resolved; raises ScenarioError.
std::vector<PointResult> resolvePoints(const ParameterList& Parameters,
                                       const ExperimentOptions& Options)
{
    std::vector<SweepAxis> axes;
    for (const std::string& sweep : Options.Sweeps)
        axes.push_back(ParseSweep(*Parameters, sweep));
    const ScenarioReader reader = ScenarioReader::FromFile(Parameters, Options.Scenario.File);
    std::vector<PointResult> points;
    for (const SweepPoint& p : SweepGrid(axes)) {
        std::vector<ScenarioOverride> overrides;
        for (const std::string& set : Options.Scenario.Sets)
            overrides.push_back({set, "--set"});
        overrides.insert(overrides.end(), p.Overrides.begin(), p.Overrides.end());
        points.push_back({p.Values, reader.Resolve(overrides), {}, {}});
    }
    return points;
}

// Value times UnitsPer, to the nearest time unit (halves to even).
tSimTime units(double Value, double UnitsPer)
{
    return static_cast<tSimTime>(std::nearbyint(Value * UnitsPer));
}

// One replication to run or resume, and what it gave.
struct Task {
    std::size_t Point = 0; // from 0
    std::int64_t Replication = 0;
};

// Runs the tasks on Jobs threads (this one and Jobs - 1 others) and hands each result to
// Commit in task order, as soon as every earlier one was committed.  With one thread, Rows
// and Trace receive the outputs as the run gives them out.  A task that fails stops the
// run: its error passes on after the threads have stopped, with Failed set to it.
//
// The threads take tasks in order and may run at most a window of tasks ahead of the
// oldest one not committed; each result goes to the task's place in a ring of that size.
// This thread commits every result that is ready, in order, between tasks of its own, and
// takes a task only while the window has room, so it seldom waits and the others seldom
// wait for it.  Nothing is locked: a task's number is taken by one atomic step, and a
// thread sleeps only while its place or the window is not ready.
class Runner {
public:
    using Run =
        std::function<ReplicationResult(const Task&, std::ostream* Rows, std::ostream* Trace)>;
    using Commit = std::function<void(const Task&, ReplicationResult&&)>;

    Runner(std::vector<Task> Tasks, unsigned Jobs) : tasks(std::move(Tasks)), jobs(Jobs) {}

    void Go(const Run& RunTask, const Commit& CommitTask, std::ostream* Rows, std::ostream* Trace,
            Task& Failed)
    {
        if (jobs <= 1) {
            for (const Task& t : tasks) {
                Failed = t;
                CommitTask(t, RunTask(t, Rows, Trace));
            }
            Failed = {};
            return;
        }
        const std::size_t count = tasks.size();
        const std::size_t window = 4 * jobs;
        std::vector<Place> ring(window);
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> committed{0};
        std::atomic<bool> stop{false};
        auto run = [&](std::size_t K) {
            Place& place = ring[K % window];
            try {
                place.Result = RunTask(tasks[K], nullptr, nullptr);
            } catch (...) {
                place.Error = std::current_exception();
            }
            place.Ready.store(true, std::memory_order_release);
            place.Ready.notify_one();
        };
        auto work = [&] {
            for (;;) {
                const std::size_t k = next.fetch_add(1);
                if (k >= count)
                    return;
                for (std::size_t c = committed.load(); k >= c + window; c = committed.load())
                    committed.wait(c);
                if (stop.load())
                    return;
                run(k);
            }
        };
        std::vector<std::thread> threads;
        for (unsigned j = 1; j < jobs; ++j)
            threads.emplace_back(work);
        auto halt = [&] {
            stop.store(true);
            // Frees every thread that waits for the window.
            committed.store(count + window);
            committed.notify_all();
            for (std::thread& t : threads)
                t.join();
        };
        try {
            for (std::size_t c = 0; c < count;) {
                Place& place = ring[c % window];
                if (!place.Ready.load(std::memory_order_acquire)) {
                    // A task of this thread's own while the window has room, else a wait.
                    std::size_t k = next.load();
                    while (k < count && k < c + window && !next.compare_exchange_weak(k, k + 1))
                        ;
                    if (k < count && k < c + window)
                        run(k);
                    else
                        place.Ready.wait(false, std::memory_order_acquire);
                    continue;
                }
                ReplicationResult result = std::move(place.Result);
                const std::exception_ptr error = std::exchange(place.Error, nullptr);
                place.Ready.store(false, std::memory_order_relaxed);
                Failed = tasks[c];
                if (error)
                    std::rethrow_exception(error);
                CommitTask(tasks[c], std::move(result));
                committed.store(++c);
                committed.notify_all();
            }
        } catch (...) {
            halt();
            throw;
        }
        halt();
        Failed = {};
    }

private:
    // Where a task's result waits for its commit.
    struct Place {
        std::atomic<bool> Ready{false};
        ReplicationResult Result;
        std::exception_ptr Error;
    };

    std::vector<Task> tasks;
    unsigned jobs;
};

int runMerge(const ModelDescription& Model, const std::vector<std::string>& Args, std::ostream& Out,
             std::ostream& Err)
{
    const std::string program = Model.Program + " merge: ";
    MergeOptions options;
    try {
        options = ParseMergeOptions(Model, Args);
    } catch (const UsageError& e) {
        Err << program << e.what() << '\n' << MergeUsageText(Model);
        return 2;
    }
    if (options.Help) {
        Out << MergeUsageText(Model);
        return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Output> csv, json;
    try {
        requireDistinct({{"--json", options.JsonPath}, {"--csv", options.CsvPath}});
        csv = std::make_unique<Output>(options.CsvPath, "--csv", Out);
        json = std::make_unique<Output>(options.JsonPath, "--json", Out);
        if (!options.ReportDir.empty())
            prepareReportDir(options.ReportDir);
    } catch (const UsageError& e) {
        Err << program << e.what() << '\n' << MergeUsageText(Model);
        return 2;
    }

    const ParameterList parameters = WithEngineParameters(Model.Parameters);
    std::optional<ExperimentSummary> summary;
    try {
        std::vector<std::string> shardOrder;
        summary = MergeShards(Model, parameters, options.Files, shardOrder);
        if (!options.ReportDir.empty() && !summary->Charts)
            throw ShardError("--report: the shard files keep no chart figures (run the shards "
                             "with --charts)");
        if (*csv)
            MergeTables(*summary, shardOrder, **csv);
    } catch (const ShardError& e) {
        Err << program << e.what() << '\n';
        return 2;
    }
    bool written = csv->Close();
    summary->WallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.CsvPath != "-" && options.JsonPath != "-")
        WriteSummaryTable(Out, *summary);
    if (*json)
        WriteJson(**json, *summary);
    written = json->Close() && written;
    Out.flush();
    if (!written || !Out) {
        Err << program << "an output could not be written completely\n";
        return 1;
    }
    if (!options.ReportDir.empty()) {
        const std::string problem = DrawReport(*summary, options.ReportDir);
        if (!problem.empty()) {
            Err << program << problem << '\n';
            return 1;
        }
    }
    return 0;
}

} // namespace

unsigned UsableCpus() noexcept
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

int RunExperiment(const ModelDescription& Model, const std::vector<std::string>& Args,
                  std::ostream& Out, std::ostream& Err, bool Progress)
{
    // A resumed checkpoint sets the thread's streams; the caller's come back at the end.
    const tStreamScope callers(StreamPlan());
    if (!Args.empty() && Args.front() == "merge")
        return runMerge(Model, {Args.begin() + 1, Args.end()}, Out, Err);
    const std::string program = Model.Program + ": ";
    ExperimentOptions options;
    try {
        options = ParseOptions(Model, Args);
    } catch (const UsageError& e) {
        Err << program << e.what() << '\n' << UsageText(Model);
        return 2;
    }
    if (options.Help) {
        Out << UsageText(Model);
        return 0;
    }
    const RunSpec& run = Model.Run;
    const ParameterList parameters = WithEngineParameters(Model.Parameters);

    if (Model.Resume)
        RegisterReplicationClasses(Model);
    // A checkpoint to resume is read whole before anything else happens; it decides the
    // run, the seeding and the scenario.
    std::optional<SavedReplication> resumed;
    if (!options.ResumePath.empty()) {
        try {
            resumed = LoadReplication(Model, parameters, options.ResumePath);
        } catch (const std::exception& e) {
            Err << program << PrintablePath(options.ResumePath) << ": " << oneLine(e.what())
                << '\n';
            return 2;
        }
        const ReplicationCheckpoint& header = *resumed->Header;
        options.WarmUp = static_cast<double>(header.WarmUp) / run.UnitsPerLength;
        options.Length = static_cast<double>(header.Horizon - header.WarmUp) / run.UnitsPerLength;
        options.Mode = header.Mode;
    }

    // A grid too large is refused from its size, before any point is built.
    if (!resumed) {
        std::int64_t points = 1;
        try {
            for (const std::string& sweep : options.Sweeps) {
                const auto values =
                    static_cast<std::int64_t>(ParseSweep(*parameters, sweep).Values.size());
                points = points > INT64_MAX / values ? INT64_MAX : points * values;
            }
        } catch (const ScenarioError& e) {
            Err << program << e.what() << '\n';
            return 2;
        }
        if (points > MaxReplications / options.Replications) {
            Err << program << "a sweep of " << points << " points of " << options.Replications
                << " replications exceeds " << MaxReplications << " replications in all\n"
                << UsageText(Model);
            return 2;
        }
    }

    ExperimentSummary summary(Model);
    summary.Length = options.Length;
    summary.WarmUp = options.WarmUp;
    summary.Charts = options.Charts || !options.ReportDir.empty();
    try {
        if (resumed)
            summary.Points.push_back({{}, *resumed->Values, {}, {}});
        else
            summary.Points = resolvePoints(parameters, options);
    } catch (const ScenarioError& e) {
        Err << program << e.what() << '\n';
        return 2;
    }
    if (options.PrintScenario) {
        Out << ScenarioToml(summary.Points.front().Scenario, Model.ScenarioTitle,
                            Model.ScenarioNote);
        Out.flush();
        return Out ? 0 : 1;
    }
    for (const std::string& sweep : options.Sweeps)
        summary.SweepKeys.push_back(ParseSweep(*parameters, sweep).Key);
    const bool sweeping = !summary.SweepKeys.empty();
    summary.Mode = options.Mode.value_or(sweeping || options.Shard ? Seeding::PerReplication
                                                                   : Seeding::Consecutive);
    summary.LayOut();
    const ReplicationBlock block = options.Shard ? ShardBlock(*options.Shard, options.Replications)
                                                 : ReplicationBlock{1, options.Replications};

    std::unique_ptr<Output> csv, json, trace;
    try {
        requireDistinct({{"--csv", options.CsvPath},
                         {"--json", options.JsonPath},
                         {"--trace", options.TracePath},
                         {"--checkpoint", options.CheckpointPath},
                         {"--report", options.ReportDir}});
        csv = std::make_unique<Output>(options.CsvPath, "--csv", Out);
        json = std::make_unique<Output>(options.JsonPath, "--json", Out);
        trace = std::make_unique<Output>(options.TracePath, "--trace", Out);
        if (options.CheckpointAt)
            requireWritable(options.CheckpointPath);
        if (!options.ReportDir.empty())
            prepareReportDir(options.ReportDir);
    } catch (const UsageError& e) {
        Err << program << e.what() << '\n' << UsageText(Model);
        return 2;
    }

    if (options.GlobalSeed)
        SetGlobalSeed(*options.GlobalSeed);
    // Loading a checkpoint set the generator to its saved state.
    summary.StartSeed = resumed ? resumed->Header->StartSeed : GlobalSeed;

    RunPlan plan;
    plan.Model = &Model;
    plan.WarmUp = units(summary.WarmUp, run.UnitsPerLength);
    plan.Horizon = plan.WarmUp + units(summary.Length, run.UnitsPerLength);
    plan.Mode = summary.Mode;
    plan.StartSeed = summary.StartSeed;
    plan.Charts = summary.Charts;
    plan.WriteRow = *csv ? &WriteCsvRow : nullptr;
    plan.Trace = static_cast<bool>(*trace);
    plan.Sweeping = sweeping;
    if (options.CheckpointAt) {
        plan.CheckpointAt = units(*options.CheckpointAt, run.UnitsPerTime);
        plan.CheckpointPath = options.CheckpointPath;
    }

    // Consecutive seeding chains the replications, so they run one after another here.
    const bool chained = summary.Mode == Seeding::Consecutive || resumed;
    const unsigned jobs = chained ? 1u : static_cast<unsigned>(options.Jobs.value_or(UsableCpus()));
    std::string note;
    if (chained && options.Jobs && *options.Jobs > 1)
        note = "One thread: with consecutive seeding each replication continues the one before "
               "it (--seeding per-replication runs them on " +
               std::to_string(*options.Jobs) + ")";

    std::vector<Task> tasks;
    for (std::size_t p = 0; p < summary.Points.size(); ++p)
        for (std::int64_t r = block.First; r <= block.Last; ++r)
            tasks.push_back({p, r});
    std::vector<std::string> columns;
    for (std::size_t p = 0; p < summary.Points.size(); ++p)
        columns.push_back(CsvPointColumns(p + 1, summary.Points[p].Values));

    ProgressBar bar(Err, Progress, static_cast<std::int64_t>(tasks.size()));
    Task failed;
    try {
        if (*csv)
            WriteCsvHeader(**csv, *Model.Table, summary.SweepKeys);
        const auto started = std::chrono::steady_clock::now();
        std::int64_t done = 0;
        auto runTask = [&](const Task& T, std::ostream* Rows, std::ostream* Trace) {
            const ReplicationTask where{T.Point + 1, T.Replication, columns[T.Point]};
            if (resumed)
                return ResumeReplication(plan, std::move(*resumed), summary.Layout, where, Rows,
                                         Trace);
            return RunReplication(plan, summary.Points[T.Point].Scenario, summary.Layout, where,
                                  Rows, Trace);
        };
        auto commit = [&](const Task& T, ReplicationResult&& R) {
            PointResult& point = summary.Points[T.Point];
            point.Records.push_back(std::move(R.Figures));
            if (*csv)
                **csv << R.Rows;
            if (*trace)
                **trace << R.Trace;
            if (R.Charts)
                point.Charts.Add(*R.Charts, plan.Horizon);
            bar.Update(++done);
        };
        Runner(std::move(tasks), jobs)
            .Go(runTask, commit, *csv ? &**csv : nullptr, *trace ? &**trace : nullptr, failed);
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
                WriteSummaryTable(Out, summary, note);
            if (*json) {
                // The user's JSON keeps the chart figures only when asked for them.
                const bool charts = summary.Charts;
                summary.Charts = options.Charts;
                WriteJson(**json, summary);
                summary.Charts = charts;
            }
        }
        written = json->Close() && written;
        Out.flush();
        if (!written || !Out) {
            Err << program << "an output could not be written completely\n";
            return 1;
        }
        if (!options.ReportDir.empty()) {
            const std::string problem = DrawReport(summary, options.ReportDir);
            if (!problem.empty()) {
                Err << program << problem << '\n';
                return 1;
            }
        }
    } catch (const std::exception& e) {
        bar.Clear();
        Err << program;
        if (failed.Replication > 0) {
            if (sweeping)
                Err << "point " << failed.Point + 1 << ' ';
            Err << "replication " << failed.Replication << " failed: ";
        } else {
            Err << "writing the outputs failed: ";
        }
        Err << e.what() << '\n';
        return 1;
    }
    return 0;
}

int ExperimentMain(const ModelDescription& Model, int Argc, char** Argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(Argv + 1, Argv + Argc);
    return RunExperiment(Model, args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
