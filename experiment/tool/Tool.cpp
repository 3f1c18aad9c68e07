#include "experiment/tool/Tool.h"

#include "experiment/decide/Decisions.h"
#include "experiment/files/Output.h"
#include "experiment/files/Text.h"
#include "experiment/results/Csv.h"
#include "experiment/results/ReportPage.h"
#include "experiment/results/SummaryCsv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "experiment/run/Replication.h"
#include "experiment/run/Runner.h"
#include "experiment/scenario/ScenarioFile.h"
#include "experiment/scenario/Sweep.h"
#include "experiment/shards/Merge.h"
#include "experiment/shards/Shard.h"
#include "experiment/tool/Options.h"
#include "experiment/tool/OutputFiles.h"
#include "experiment/tool/ProgressBar.h"
#include "experiment/tool/Signals.h"
#include "kernel/Time.h"
#include "random/Generator.h"
#include "random/Streams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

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

// A run that its watch cancelled.
struct Cancelled {};

// The end of a run before its outputs: the exit status and the line that says why, ending
// "see --help" when Usage is set.
struct Stop {
    int Status = 2;
    std::string Message;
    bool Usage = false;
};

// The points to run, each with its scenario resolved, and the question asked with them;
// raises ScenarioError.
std::vector<PointResult> resolvePoints(const ParameterList& Parameters,
                                       const ExperimentOptions& Options, Question& Asked)
{
    std::vector<SweepAxis> axes;
    for (const std::string& sweep : Options.Sweeps)
        axes.push_back(ParseSweep(*Parameters, sweep));
    const ScenarioReader reader = ScenarioReader::FromFile(Parameters, Options.Scenario.File);
    const std::vector<ScenarioOverride> sets = SetOverrides(Options.Scenario);
    std::vector<PointResult> points;
    for (const SweepPoint& p : SweepGrid(axes)) {
        std::vector<ScenarioOverride> overrides = sets;
        overrides.insert(overrides.end(), p.Overrides.begin(), p.Overrides.end());
        points.push_back({p.Values, reader.Resolve(overrides), {}, {}});
    }
    Asked = reader.ResolveQuestion(sets);
    return points;
}

// --objective "minimise EXPR" or "maximise EXPR" as the objective; raises Stop.
ObjectiveSpec objectiveOption(const std::string& Text)
{
    const auto space = Text.find_first_of(" \t");
    const std::string word = Text.substr(0, space);
    ObjectiveSpec spec;
    if (word == "minimise" || word == "minimize" || word == "min")
        spec.Goal = Direction::Minimise;
    else if (word == "maximise" || word == "maximize" || word == "max")
        spec.Goal = Direction::Maximise;
    else
        throw Stop{
            2, "--objective " + Printable(Text) + ": expected 'minimise EXPR' or 'maximise EXPR'",
            true};
    spec.Expression = space == std::string::npos ? std::string() : Text.substr(space + 1);
    spec.Place = "--objective " + Printable(Text);
    return spec;
}

// An output that failed while the run went on: the run stops there.
class OutputFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "stopped by SIGTERM; nothing written", with what went out as the run went (standard
// output, a pipe) named; and the exit status of a stop by that signal.
std::string stoppedText(int Signal, const OutputSet& Outputs)
{
    std::string text = "stopped by " + SignalName(Signal) + "; nothing written";
    const auto streamed = Outputs.Streamed();
    for (std::size_t i = 0; i < streamed.size(); ++i) {
        const auto& [option, path] = streamed[i];
        text += (i == 0 ? " but the part of " : ", ") + option + " sent to " +
                (path == "-" ? std::string("standard output") : "'" + PrintablePath(path) + "'");
    }
    return text;
}

int stoppedStatus(int Signal)
{
    return Signal > 0 ? 128 + Signal : 1;
}

// Draws the report of Summary (when Dir is set) into Folder, its temporary folder, then
// finishes every output; the report's outcome, whose problem is said once the other
// outputs are in place when they could be kept.  Raises RunStopped, or OutputFailure with
// what failed (nothing of the set then reaches its name).
ReportOutcome drawAndFinish(const ExperimentSummary& Summary, OutputSet& Outputs,
                            const std::string& Folder, const std::string& Dir,
                            const std::atomic<bool>& Stop)
{
    ReportOutcome report;
    if (!Dir.empty())
        report = DrawReport(Summary, Folder, Dir, &Stop);
    if (Stop.load())
        throw RunStopped();
    if (!report.Problem.empty() && !report.Kept)
        throw OutputFailure(report.Problem);
    if (const std::string problem = Outputs.Finish(); !problem.empty())
        throw OutputFailure(problem);
    return report;
}

// Gives every output its name once the summary is out on Out (which a script may keep as
// a file of the set: it is complete only when the outputs are).  Raises OutputFailure.
void commit(OutputSet& Outputs, std::ostream& Out)
{
    Out.flush();
    if (!Out)
        throw OutputFailure("cannot write the summary to standard output");
    if (const std::string problem = Outputs.Commit(); !problem.empty())
        throw OutputFailure(problem);
}

// "the report is in 'DIR/index.html'".
std::string reportPlace(const std::string& Dir)
{
    return "the report is in '" +
           PrintablePath((std::filesystem::path(Dir) / "index.html").string()) + "'";
}

// One run of a model's tool, phase by phase: read the checkpoint to resume, lay out the
// points, check and open the outputs, plan the replications, run them, write the outputs
// and commit them as a set.  A phase that ends the run early raises Stop.
class Experiment {
public:
    Experiment(const ModelDescription& Model, ExperimentOptions Options, std::ostream& Out,
               std::ostream& Err, bool Progress, ExperimentWatch* Watch)
        : model(Model), options(std::move(Options)), out(Out), err(Err), progress(Progress),
          watch(Watch), parameters(WithEngineParameters(Model.Parameters)), summary(Model)
    {
    }

    // Set by a failing replication, a signal or the watch: the run stops at once.
    std::atomic<bool>& StopFlag() noexcept { return stop; }

    // A checkpoint to resume is read whole before anything else happens; it decides the
    // run, the seeding and the scenario.
    void Resume()
    {
        if (model.Resume)
            RegisterReplicationClasses(model);
        if (options.ResumePath.empty())
            return;
        try {
            resumed = LoadReplication(model, parameters, options.ResumePath);
        } catch (const std::exception& e) {
            throw Stop{2, PrintablePath(options.ResumePath) + ": " + oneLine(e.what())};
        }
        const ReplicationCheckpoint& header = *resumed->Header;
        const RunSpec& run = model.Run;
        options.WarmUp = static_cast<double>(header.WarmUp) / run.UnitsPerLength;
        options.Length = static_cast<double>(header.Horizon - header.WarmUp) / run.UnitsPerLength;
        options.Mode = header.Mode;
    }

    // The points of the experiment and its seeding.  A grid too large is refused from its
    // size, before any point is built.  Returns false when the scenario is all to print.
    bool LayOut()
    {
        try {
            if (!resumed)
                refuseLargeGrid();
            summary.Length = options.Length;
            summary.WarmUp = options.WarmUp;
            summary.Charts = options.Charts || !options.ReportDir.empty();
            if (resumed)
                summary.Points.push_back({{}, *resumed->Values, {}, {}});
            else
                summary.Points = resolvePoints(parameters, options, summary.Asked);
            if (!options.Objective.empty()) {
                const std::string caption =
                    summary.Asked.Objective ? summary.Asked.Objective->Caption : std::string();
                const std::string unit =
                    summary.Asked.Objective ? summary.Asked.Objective->Unit : std::string();
                summary.Asked.Objective = objectiveOption(options.Objective);
                summary.Asked.Objective->Caption = caption;
                summary.Asked.Objective->Unit = unit;
            }
            if (options.Indifference)
                summary.Asked.Indifference = options.Indifference;
            if (options.Confidence)
                summary.Asked.Confidence = options.Confidence;
            if (options.PrintScenario)
                return false;
            for (const std::string& sweep : options.Sweeps)
                summary.SweepKeys.push_back(ParseSweep(*parameters, sweep).Key);
        } catch (const ScenarioError& e) {
            throw Stop{2, e.what()};
        }
        sweeping = !summary.SweepKeys.empty();
        summary.Mode = options.Mode.value_or(sweeping || options.Shard ? Seeding::PerReplication
                                                                       : Seeding::Consecutive);
        try {
            summary.LayOut();
            summary.CompileObjective();
        } catch (const QuestionError& e) {
            throw Stop{2, e.what()};
        }
        checkQuestion();
        return true;
    }

    void PrintScenario()
    {
        out << ScenarioToml(summary.Points.front().Scenario, model.ScenarioTitle,
                            model.ScenarioNote)
            << QuestionToml(summary.Asked);
        out.flush();
    }

    // Refuses an output that is an input or another output, then opens every output (its
    // temporary file), before the run.
    void OpenOutputs()
    {
        if (const std::string clash = FileClash(InputsOf(model, options), OutputsOf(options));
            !clash.empty())
            throw Stop{2, clash};
        try {
            if (!options.CsvPath.empty())
                csv = &outputs.Open(options.CsvPath, "--csv", out);
            if (!options.JsonPath.empty())
                json = &outputs.Open(options.JsonPath, "--json", out);
            if (!options.TracePath.empty())
                trace = &outputs.Open(options.TracePath, "--trace", out);
            if (!options.SummaryCsvPath.empty())
                summaryCsv = &outputs.Open(options.SummaryCsvPath, "--summary-csv", out);
            if (options.CheckpointAt)
                checkpoint = &outputs.Open(options.CheckpointPath, "--checkpoint");
            if (!options.ReportDir.empty())
                reportFolder = outputs.OpenFolder(options.ReportDir, "--report");
        } catch (const OutputError& e) {
            throw Stop{2, e.what()};
        }
    }

    // What every replication shares, and the threads that run them.
    void Plan()
    {
        if (options.GlobalSeed)
            SetGlobalSeed(*options.GlobalSeed);
        // Loading a checkpoint set the generator to its saved state.
        summary.StartSeed = resumed ? resumed->Header->StartSeed : GlobalSeed;
        const RunSpec& run = model.Run;
        plan.Model = &model;
        try {
            plan.WarmUp = ToTimeUnits(summary.WarmUp, run.UnitsPerLength);
            plan.Horizon = plan.WarmUp + ToTimeUnits(summary.Length, run.UnitsPerLength);
            if (options.CheckpointAt)
                plan.CheckpointAt = ToTimeUnits(*options.CheckpointAt, run.UnitsPerTime);
        } catch (const EKarvel& e) {
            throw Stop{2, oneLine(e.what())};
        }
        plan.Mode = summary.Mode;
        plan.StartSeed = summary.StartSeed;
        plan.Charts = summary.Charts;
        plan.WriteRow = csv ? &WriteCsvRow : nullptr;
        plan.Trace = trace != nullptr;
        plan.Sweeping = sweeping;
        plan.SeriesFigure = seriesFigure;
        plan.Checkpoint = checkpoint ? checkpoint->rdbuf() : nullptr;
        plan.Stop = &stop;
        plan.MaxMessagesAlive = options.MaxMessages;
        // Consecutive seeding chains the replications, so they run one after another here.
        const bool chained = summary.Mode == Seeding::Consecutive || resumed;
        jobs = chained ? 1u : static_cast<unsigned>(options.Jobs.value_or(UsableCpus()));
        if (chained && options.Jobs && *options.Jobs > 1)
            note = "One thread: with consecutive seeding each replication continues the one "
                   "before it (--seeding per-replication runs them on " +
                   std::to_string(*options.Jobs) + ")";
    }

    // Runs every replication of the block at every point, committing each in order; or the
    // selection, or the batches of a run to a precision.  An output that fails, and the
    // watch's cancel, stop the run.
    void Run()
    {
        const ReplicationBlock block = options.Shard
                                           ? ShardBlock(*options.Shard, options.Replications)
                                           : ReplicationBlock{1, options.Replications};
        std::vector<Task> tasks;
        std::vector<std::string> columns;
        for (std::size_t p = 0; p < summary.Points.size(); ++p) {
            for (std::int64_t r = block.First; r <= block.Last; ++r)
                tasks.push_back({p, r});
            columns.push_back(CsvPointColumns(p + 1, summary.Points[p].Values));
        }
        ProgressBar bar(err, progress, static_cast<std::int64_t>(tasks.size()));
        std::vector<FigureSeries> series;
        if (csv)
            WriteCsvHeader(*csv, *model.Table, summary.SweepKeys);
        const auto started = std::chrono::steady_clock::now();
        std::int64_t done = 0;
        // The replications planned so far (a selection and a run to a precision plan more as
        // they go).
        auto planned = static_cast<std::int64_t>(tasks.size());
        auto runTask = [&](const Task& T, std::ostream* Rows, std::ostream* Trace) {
            if (watch && watch->Cancel.load())
                throw Cancelled{};
            const ReplicationTask where{T.Point + 1, T.Replication, columns[T.Point]};
            if (resumed)
                return ResumeReplication(plan, std::move(*resumed), summary.Layout, where, Rows,
                                         Trace);
            return RunReplication(plan, summary.Points[T.Point].Scenario, summary.Layout, where,
                                  Rows, Trace);
        };
        auto commit = [&](const Task& T, ReplicationResult&& R) {
            if (watch && watch->Cancel.load())
                throw Cancelled{};
            PointResult& point = summary.Points[T.Point];
            point.Records.push_back(std::move(R.Figures));
            if (csv)
                *csv << R.Rows;
            if (trace)
                *trace << R.Trace;
            if (R.Charts)
                point.Charts.Add(*R.Charts, plan.Horizon);
            if (R.Series)
                series.push_back(std::move(*R.Series));
            if (outputs.Failed())
                throw OutputFailure(outputs.Problem());
            bar.Update(++done);
            if (watch && watch->Progress)
                watch->Progress(done, std::max(planned, done));
        };
        // The sequential runs keep the rows and trace of a replication in its result until
        // they know whether they keep it.
        const RunTasks run =
            [&](std::vector<Task> Tasks,
                const std::function<void(const Task&, ReplicationResult&&)>& Done) {
                planned = done + static_cast<std::int64_t>(Tasks.size());
                bar.Grow(planned);
                Runner(std::move(Tasks), jobs).Go(runTask, Done, nullptr, nullptr, failed, stop);
            };
        try {
            if (options.SelectBest) {
                SelectionSettings settings;
                settings.Indifference = *summary.Asked.Indifference;
                settings.Confidence = summary.Asked.Confidence.value_or(95.0) / 100.0;
                settings.FirstStage = options.Replications;
                settings.Most = options.MaxReplications.value_or(DefaultMostReplications);
                summary.Selection = RunSelection(summary, settings, jobs, run, commit);
            } else if (!options.Precision.empty()) {
                summary.Precision = RunToPrecision(
                    summary, options.Precision, options.Replications,
                    options.Batch.value_or(options.Replications),
                    options.MaxReplications.value_or(DefaultMostReplications), run, commit);
            } else {
                Runner(std::move(tasks), jobs).Go(runTask, commit, csv, trace, failed, stop);
            }
        } catch (...) {
            bar.Clear();
            throw;
        }
        if (seriesFigure != NoFigure)
            suggestWarmUp(series);
        summary.WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        bar.Clear();
    }

    // The JSON or the shard file and the report, then every output committed at once, then
    // the summary on standard output; the exit status.
    int Finish()
    {
        if (summaryCsv)
            WriteSummaryCsv(*summaryCsv, summary);
        if (json && options.Shard) {
            WriteShard(*json, summary, options.Replications, *options.Shard);
        } else if (json) {
            // The user's JSON keeps the chart figures only when asked for them.
            const bool charts = summary.Charts;
            summary.Charts = options.Charts;
            WriteJson(*json, summary);
            summary.Charts = charts;
        }
        if (watch && watch->Finished)
            watch->Finished(summary);
        const ReportOutcome report =
            drawAndFinish(summary, outputs, reportFolder, options.ReportDir, stop);
        const bool stdoutTaken = options.CsvPath == "-" || options.JsonPath == "-" ||
                                 options.TracePath == "-" || options.SummaryCsvPath == "-";
        if (stdoutTaken) {
        } else if (options.Shard) {
            WriteShardNote(out, summary, options.Replications, *options.Shard);
        } else {
            WriteSummaryTable(out, summary, note);
        }
        commit(outputs, out);
        // Where the checkpoint and the report went, beside the outputs.
        if (options.CheckpointAt)
            err << model.Program << ": the checkpoint after " << model.Run.TimeNoun << ' '
                << NumberText(*options.CheckpointAt) << " is in '"
                << PrintablePath(options.CheckpointPath) << "'\n";
        if (report.Problem.empty() && !options.ReportDir.empty())
            err << model.Program << ": " << reportPlace(options.ReportDir) << '\n';
        if (!report.Problem.empty()) {
            err << model.Program << ": " << report.Problem << '\n';
            return 1;
        }
        return 0;
    }

    // Removes every temporary: nothing of the run reaches its name.
    void Discard() noexcept { outputs.Discard(); }

    [[nodiscard]] const OutputSet& Outputs() const noexcept { return outputs; }

    // What failed while the replications ran or the outputs were written.
    [[nodiscard]] std::string Failure(const std::exception& Error) const
    {
        std::string text;
        if (failed.Replication > 0) {
            if (sweeping)
                text = "point " + std::to_string(failed.Point + 1) + " ";
            text += "replication " + std::to_string(failed.Replication) + " failed: ";
        } else {
            text = "writing the outputs failed: ";
        }
        return text + oneLine(Error.what());
    }

private:
    // The question's parts that need the summary's figures: the selection's objective and
    // indifference zone, the targets of the precision, the pilot's figure.
    void checkQuestion()
    {
        if (options.SelectBest) {
            if (!summary.Goal)
                throw Stop{2,
                           "--select-best needs an objective (--objective 'minimise EXPR', or "
                           "[objective] in the scenario)",
                           true};
            if (!summary.Asked.Indifference)
                throw Stop{2,
                           "--select-best needs an indifference zone (--indifference D, or "
                           "objective.indifference in the scenario)",
                           true};
            if (summary.Points.size() < 2)
                throw Stop{2, "--select-best needs at least two points to choose from", true};
            const double confidence = summary.Asked.Confidence.value_or(95.0) / 100.0;
            if (!(confidence > 1.0 / static_cast<double>(summary.Points.size())))
                throw Stop{2, "--select-best: the confidence must exceed 1 in the number of points",
                           true};
        }
        const auto metrics = summary.Figures();
        for (const PrecisionTarget& t : options.Precision) {
            const bool known = (t.Figure == ObjectiveKey && summary.Goal) ||
                               std::any_of(metrics.begin(), metrics.end(),
                                           [&](const Metric& m) { return m.Key == t.Figure; });
            if (!known)
                throw Stop{2,
                           "--precision " + Printable(t.Figure) +
                               ": no such figure in the summary (a column of its table" +
                               (summary.Goal ? ", or objective)" : ")"),
                           true};
        }
        if (!options.SuggestWarmUp.empty()) {
            seriesFigure = pilotFigure(options.SuggestWarmUp);
            options.WarmUp = 0.0;
            summary.WarmUp = 0.0;
        }
        if (!summary.Asked.ServiceLevels.empty() && options.CheckpointAt)
            throw Stop{2,
                       "--checkpoint-at cannot be given with service levels: a checkpoint "
                       "does not keep a tally's observations",
                       true};
    }

    // The figure a pilot follows: a tally's or a level's name, or its mean's key.
    std::size_t pilotFigure(const std::string& Name) const
    {
        const auto metrics = summary.Figures();
        for (std::size_t i = 0; i < model.Figures.size(); ++i) {
            const Figure& f = model.Figures[i];
            const bool named =
                f.Name == Name || std::any_of(metrics.begin(), metrics.end(), [&](const Metric& m) {
                    return m.Figure == i && m.Key == Name &&
                           m.Key.find("_max") == std::string::npos;
                });
            if (!named || f.Role != FigureRole::Summary)
                continue;
            if (f.Kind == FigureKind::Count || !f.PerKey.empty())
                throw Stop{2,
                           "--suggest-warm-up " + Printable(Name) +
                               ": a pilot follows a tally or a level of one unit",
                           true};
            return i;
        }
        throw Stop{2, "--suggest-warm-up " + Printable(Name) + ": no such figure", true};
    }

    // The warm-up the pilot's courses of its figure suggest.
    void suggestWarmUp(const std::vector<FigureSeries>& Series)
    {
        try {
            summary.Pilot = SuggestWarmUp(Series);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error("--suggest-warm-up: the pilot tells nothing of " +
                                     model.Figures[seriesFigure].Name + " (" + e.what() +
                                     "): run it longer or with more replications");
        }
        const Figure& f = model.Figures[seriesFigure];
        for (const Metric& m : summary.Figures())
            if (m.Figure == seriesFigure) {
                summary.Pilot->Figure = m.Key;
                summary.Pilot->Caption = m.Caption;
                summary.Pilot->Unit = f.Unit;
                break;
            }
    }

    void refuseLargeGrid() const
    {
        std::int64_t points = 1;
        for (const std::string& sweep : options.Sweeps) {
            const auto values =
                static_cast<std::int64_t>(ParseSweep(*parameters, sweep).Values.size());
            points = points > INT64_MAX / values ? INT64_MAX : points * values;
        }
        const std::int64_t most = options.SelectBest || !options.Precision.empty()
                                      ? options.MaxReplications.value_or(DefaultMostReplications)
                                      : options.Replications;
        if (points > MaxReplications / most)
            throw Stop{
                2, "a sweep of " + std::to_string(points) + " points of " + std::to_string(most) +
                       (most == options.Replications ? "" : " at most") + " replications exceeds " +
                       std::to_string(MaxReplications) + " replications in all"};
    }

    const ModelDescription& model;
    ExperimentOptions options;
    std::ostream& out;
    std::ostream& err;
    bool progress;
    ExperimentWatch* watch;
    ParameterList parameters;
    std::optional<SavedReplication> resumed;
    ExperimentSummary summary;
    bool sweeping = false;
    OutputSet outputs;
    std::ostream* csv = nullptr;
    std::ostream* json = nullptr;
    std::ostream* trace = nullptr;
    std::ostream* summaryCsv = nullptr;
    std::ostream* checkpoint = nullptr;
    std::string reportFolder;
    RunPlan plan;
    std::size_t seriesFigure = NoFigure;
    unsigned jobs = 1;
    std::string note;
    Task failed;
    std::atomic<bool> stop{false};
};

// "PROGRAM: CAUSE; see PROGRAM --help": a bad command line in one line.
std::string usageLine(const std::string& Program, const std::string& Cause)
{
    return Program + ": " + Cause + "; see " + Program + " --help\n";
}

int runMerge(const ModelDescription& Model, const std::vector<std::string>& Args, std::ostream& Out,
             std::ostream& Err)
{
    const std::string merge = Model.Program + " merge";
    const std::string program = merge + ": ";
    MergeOptions options;
    try {
        options = ParseMergeOptions(Model, Args);
    } catch (const UsageError& e) {
        Err << usageLine(merge, e.what());
        return 2;
    }
    if (options.Help) {
        Out << MergeUsageText(Model);
        return 0;
    }
    const auto started = std::chrono::steady_clock::now();
    if (const std::string clash = FileClash(InputsOf(Model, options), OutputsOf(options));
        !clash.empty()) {
        Err << program << clash << '\n';
        return 2;
    }
    OutputSet outputs;
    std::ostream* csv = nullptr;
    std::ostream* json = nullptr;
    std::string reportFolder;
    try {
        if (!options.CsvPath.empty())
            csv = &outputs.Open(options.CsvPath, "--csv", Out);
        if (!options.JsonPath.empty())
            json = &outputs.Open(options.JsonPath, "--json", Out);
        if (!options.ReportDir.empty())
            reportFolder = outputs.OpenFolder(options.ReportDir, "--report");
    } catch (const OutputError& e) {
        Err << program << e.what() << '\n';
        return 2;
    }
    std::atomic<bool> stop{false};
    const SignalWatch watch(stop);
    const ParameterList parameters = WithEngineParameters(Model.Parameters);
    std::optional<ExperimentSummary> summary;
    try {
        std::vector<std::string> shardOrder;
        summary = MergeShards(Model, parameters, options.Files, shardOrder, &stop);
        if (!options.ReportDir.empty() && !summary->Charts)
            throw ShardError("--report: the shard files keep no chart figures (run the shards "
                             "with --charts)");
        if (csv)
            MergeTables(*summary, shardOrder, *csv, &stop);
        summary->WallSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (json)
            WriteJson(*json, *summary);
        const ReportOutcome report =
            drawAndFinish(*summary, outputs, reportFolder, options.ReportDir, stop);
        if (options.CsvPath != "-" && options.JsonPath != "-")
            WriteSummaryTable(Out, *summary);
        commit(outputs, Out);
        if (report.Problem.empty() && !options.ReportDir.empty())
            Err << program << reportPlace(options.ReportDir) << '\n';
        if (!report.Problem.empty()) {
            Err << program << report.Problem << '\n';
            return 1;
        }
    } catch (const ShardError& e) {
        outputs.Discard();
        Err << program << e.what() << '\n';
        return 2;
    } catch (const RunStopped&) {
        outputs.Discard();
        Err << program << stoppedText(StopSignal(), outputs) << '\n';
        return stoppedStatus(StopSignal());
    } catch (const OutputFailure& e) {
        outputs.Discard();
        Err << program << e.what() << '\n';
        return 1;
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
                  std::ostream& Out, std::ostream& Err, bool Progress, ExperimentWatch* Watch)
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
        // A front end has no --help to point to.
        Err << (Watch ? program + e.what() + "\n" : usageLine(Model.Program, e.what()));
        return 2;
    }
    if (options.Help) {
        Out << UsageText(Model);
        return 0;
    }

    Experiment experiment(Model, std::move(options), Out, Err, Progress, Watch);
    const SignalWatch watch(experiment.StopFlag());
    try {
        experiment.Resume();
        if (!experiment.LayOut()) {
            experiment.PrintScenario();
            return Out ? 0 : 1;
        }
        experiment.OpenOutputs();
        experiment.Plan();
    } catch (const Stop& stop) {
        Err << (stop.Usage && !Watch ? usageLine(Model.Program, stop.Message)
                                     : program + stop.Message + "\n");
        return stop.Status;
    }
    try {
        experiment.Run();
        return experiment.Finish();
    } catch (const RunStopped&) {
        experiment.Discard();
        Err << program << stoppedText(StopSignal(), experiment.Outputs()) << '\n';
        return stoppedStatus(StopSignal());
    } catch (const OutputFailure& e) {
        experiment.Discard();
        Err << program << e.what() << '\n';
        return 1;
    } catch (const Cancelled&) {
        experiment.Discard();
        Err << program << CancelledText << '\n';
        return 1;
    } catch (const std::exception& e) {
        experiment.Discard();
        Err << program << experiment.Failure(e) << '\n';
        return 1;
    }
}

int ExperimentMain(const ModelDescription& Model, int Argc, char** Argv)
{
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(Argv + 1, Argv + Argc);
    const StopOnSignals signals(Model.Program);
    return RunExperiment(Model, args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
