/*
 * Decides from the results in hand which replications to run next, and stops once a best point is
 * chosen, the targets are met or the limit is reached. Both procedures hand blocks of tasks to a
 * RunTasks function and pass what they keep to a KeepResult function. RunnerOf builds the first
 * from a thread runner, and SelectBest supplies both, appending records to the points. Points are
 * indexed from 0, replications from 1.
 */
#include "experiment/decide/Decisions.h"

#include "experiment/results/Csv.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// The objective of point P's record R, which must have one.
double objectiveOf(const ExperimentSummary& Summary, const Task& T, const Record& R)
{
    const double value = Summary.Goal->Evaluate(R, Summary.Points[T.Point].Scenario);
    if (!std::isfinite(value))
        throw std::invalid_argument("the objective has no value at point " +
                                    std::to_string(T.Point + 1) + " in replication " +
                                    std::to_string(T.Replication) +
                                    " (a figure it uses has none there)");
    return value;
}

// Replications First to Last at each of Points, point by point.
std::vector<Task> block(const std::vector<std::size_t>& Points, std::int64_t First,
                        std::int64_t Last)
{
    std::vector<Task> tasks;
    for (std::size_t p : Points)
        for (std::int64_t r = First; r <= Last; ++r)
            tasks.push_back({p, r});
    return tasks;
}

std::vector<std::size_t> allPoints(const ExperimentSummary& Summary)
{
    std::vector<std::size_t> points(Summary.Points.size());
    for (std::size_t p = 0; p < points.size(); ++p)
        points[p] = p;
    return points;
}

} // namespace

SelectionOutcome RunSelection(ExperimentSummary& Summary, SelectionSettings Settings,
                              unsigned LookAhead, const RunTasks& Run, const KeepResult& Keep)
{
    if (!Summary.Goal)
        throw std::invalid_argument("a selection needs an objective");
    // The objective alone sets the direction; whatever the caller put in Minimise is overwritten
    // in this copy of the settings.
    Settings.Minimise = Summary.Goal->Minimise();
    const std::size_t k = Summary.Points.size();
    SequentialSelection selection(k, Settings);

    // The first stage at every point, point by point as a sweep runs it.
    std::vector<std::vector<double>> first(k);
    // Results arrive point by point, but the selection takes one value per point for each stage,
    // so the objectives are held in first and fed in by stage afterwards.
    Run(block(allPoints(Summary), 1, Settings.FirstStage),
        [&](const Task& T, ReplicationResult&& R) {
            // The objective has to be read before Keep, which may move the figures out of R.
            first[T.Point].push_back(objectiveOf(Summary, T, R.Figures));
            Keep(T, std::move(R));
        });
    std::vector<double> values(k, 0.0);
    for (std::int64_t r = 0; r < Settings.FirstStage; ++r) {
        for (std::size_t p = 0; p < k; ++p)
            values[p] = first[p][static_cast<std::size_t>(r)];
        selection.Add(values);
    }

    // Then rounds of a few stages of the points still in, each stage decided in turn.
    while (!selection.Done()) {
        std::vector<std::size_t> in;
        for (std::size_t p = 0; p < k; ++p)
            if (selection.In(p))
                in.push_back(p);
        const std::int64_t stage = selection.Stage();
        // Rounds up, so that a round has at least LookAhead tasks unless the last stage limits it:
        // with LookAhead 8 and 3 points in, (8 + 2) / 3 = 3 stages, or 9 tasks.
        const auto wide = static_cast<std::int64_t>((LookAhead + in.size() - 1) / in.size());
        // The upper bound must be at least 1, so a selection that is not done must still have a
        // stage to go.
        const std::int64_t ahead = std::clamp<std::int64_t>(wide, 1, selection.LastStage() - stage);
        // Indexed by stage within the round, then by point; the entries of points already out stay
        // empty.
        std::vector<std::vector<std::optional<ReplicationResult>>> results(
            static_cast<std::size_t>(ahead));
        for (auto& stageResults : results)
            stageResults.resize(k);
        std::vector<Task> tasks;
        for (std::int64_t s = 1; s <= ahead; ++s)
            for (std::size_t p : in)
                tasks.push_back({p, stage + s});
        Run(std::move(tasks), [&](const Task& T, ReplicationResult&& R) {
            // Replication numbers start after stage: with stage 10, replication 11 goes to index
            // 0.
            results[static_cast<std::size_t>(T.Replication - stage - 1)][T.Point] = std::move(R);
        });
        // Stages are judged one at a time as if each had been run alone. Once the selection is
        // done the rest of the round is dropped unread, so a missing objective there raises
        // nothing.
        for (std::int64_t s = 0; s < ahead && !selection.Done(); ++s) {
            auto& taken = results[static_cast<std::size_t>(s)];
            for (std::size_t p = 0; p < k; ++p) {
                // Asked again at every stage, since a point may drop out in the middle of a round.
                // Its remaining results are then neither evaluated nor kept, and its entry in
                // values is left as it was.
                if (!selection.In(p))
                    continue;
                // stage was read before the round, so it stays the fixed base for numbering while
                // Add moves the selection on.
                const Task t{p, stage + s + 1};
                values[p] = objectiveOf(Summary, t, taken[p]->Figures);
                Keep(t, std::move(*taken[p]));
            }
            selection.Add(values);
        }
    }
    return selection.Outcome();
}

PrecisionOutcome RunToPrecision(ExperimentSummary& Summary,
                                const std::vector<PrecisionTarget>& Targets, std::int64_t First,
                                std::int64_t Batch, std::int64_t Most, const RunTasks& Run,
                                const KeepResult& Keep)
{
    PrecisionOutcome outcome{Targets, Batch, Most, false};
    const std::vector<std::size_t> points = allPoints(Summary);
    // With First 10, Batch 5 and Most 18, the totals per point are 10, 15 and 18.
    std::int64_t have = std::min(First, Most);
    Run(block(points, 1, have), Keep);
    for (;;) {
        // Checked on Summary.Points after each block, so Keep must have stored the new records
        // there by the time Run returns. An empty target list counts as met after the first block.
        outcome.Met = std::all_of(Targets.begin(), Targets.end(), [&](const PrecisionTarget& t) {
            return std::all_of(
                Summary.Points.begin(), Summary.Points.end(),
                [&](const PointResult& p) { return Meets(t, TargetInterval(Summary, t, p)); });
        });
        if (outcome.Met || have >= Most)
            return outcome;
        // Batch must be above 0, or have would not grow and the loop would not end.
        const std::int64_t next = std::min(Most, have + Batch);
        Run(block(points, have + 1, next), Keep);
        have = next;
    }
}

RunTasks RunnerOf(const ExperimentSummary& Summary, const RunPlan& Plan, unsigned Jobs,
                  Task& Failed)
{
    // Summary, Plan and Failed are held by reference and must outlive the returned function; Jobs
    // is copied.
    return [&Summary, &Plan, Jobs,
            &Failed](std::vector<Task> Tasks,
                     const std::function<void(const Task&, ReplicationResult&&)>& Done) {
        auto run = [&](const Task& T, std::ostream* Rows, std::ostream* Trace) {
            const PointResult& point = Summary.Points[T.Point];
            const ReplicationTask where{T.Point + 1, T.Replication,
                                        Plan.WriteRow ? CsvPointColumns(T.Point + 1, point.Values)
                                                      : std::string()};
            return RunReplication(Plan, point.Scenario, Summary.Layout, where, Rows, Trace);
        };
        Runner(std::move(Tasks), Jobs).Go(run, Done, nullptr, nullptr, Failed);
    };
}

SelectionOutcome SelectBest(ExperimentSummary& Summary, const RunPlan& Plan,
                            SelectionSettings Settings, unsigned Jobs)
{
    // The runner refers to this local, so it must not leave this function.
    Task failed;
    const RunTasks run = RunnerOf(Summary, Plan, Jobs, failed);
    Summary.Selection = RunSelection(
        Summary, Settings, Jobs, run, [&Summary](const Task& T, ReplicationResult&& R) {
            Summary.Points[T.Point].Records.push_back(std::move(R.Figures));
        });
    return *Summary.Selection;
}
