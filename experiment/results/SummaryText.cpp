/*
 * Turns an ExperimentSummary into text for a reader: a header, the tables, the decisions and the
 * wall time. WriteSummaryTable picks the layout for one point or for a sweep and then adds the
 * decisions and the counts of cut draws, each of which stays silent when the summary has nothing
 * for it. Nothing is kept between calls; means and intervals are computed from the points' records
 * as they are printed. Numbers become text in FixedText, MeanText and NumberText, which also
 * settle how a missing value looks. Sweep and decision tables are first gathered as rows of
 * strings, because a column's width is known only once its last row is.
 */
#include "experiment/results/SummaryText.h"

#include "experiment/files/Text.h"

#include "experiment/scenario/ScenarioFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Counts bytes, so it suits ASCII texts such as numbers. "12" at width 11 gets nine spaces; a text
// longer than Width is written whole and pushes the rest of the line to the right.
void pad(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = Text.size(); i < Width; ++i)
        Out << ' ';
    Out << Text;
}

// Only exactly 1 takes the singular, so zero reads "0 replications".
std::string plural(std::int64_t N, const std::string& One, const std::string& Many)
{
    return std::to_string(N) + " " + (N == 1 ? One : Many);
}

// "Negative draws taken as 0: ..." when some point draws from a distribution that can draw
// them.
void writeCutDraws(std::ostream& Out, const ExperimentSummary& Summary)
{
    bool any = false;
    for (const PointResult& p : Summary.Points)
        any = any || CutsDraws(p.Scenario);
    // A point that can draw negative values is enough to print the line, so a total of 0 below
    // tells the reader that draws could have been cut and none was.
    if (!any)
        return;
    Out << "\nNegative draws taken as 0:";
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        // In a sweep the counts are kept apart by point: " point 1: ...; point 2: ...". Without
        // one they follow the heading directly.
        if (!Summary.SweepKeys.empty())
            Out << (i ? ";" : "") << " point " << i + 1 << ':';
        bool first = true;
        for (const Parameter& p : Summary.Model->Parameters) {
            // Only a parameter with a figure that counts its cut draws has something to report.
            if (p.CutFigure == NoFigure)
                continue;
            const RecordField* field = Summary.Layout.OfFigure(p.CutFigure);
            // A figure that the layout has no field for is reported as 0 rather than left out, so
            // the points list the same parameters.
            const std::int64_t total = field ? TotalOf(Summary.Points[i], *field) : 0;
            Out << (first ? " " : ", ") << plural(total, p.CutNoun, p.CutNouns);
            first = false;
        }
    }
    Out << '\n';
}

// Printed width of a UTF-8 text.
std::size_t width(std::string_view Text)
{
    // A continuation byte of UTF-8 has the form 10xxxxxx, so counting the other bytes counts code
    // points: "±" is two bytes and counts as 1. The mask gives the same result whether char is
    // signed or not.
    return static_cast<std::size_t>(
        std::count_if(Text.begin(), Text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Cells may hold " ± ", whose byte count is one more than its printed width; padded by bytes, such
// a cell would end one column too far left.
void padUtf8(std::ostream& Out, std::string_view Text, std::size_t Width)
{
    for (std::size_t i = width(Text); i < Width; ++i)
        Out << ' ';
    Out << Text;
}

// A table of right-aligned columns two spaces apart.
void writeTable(std::ostream& Out, const std::vector<std::vector<std::string>>& Rows)
{
    // Two passes: the first finds the widest cell of each column, the second writes. Rows may
    // differ in length.
    std::vector<std::size_t> widths;
    for (const auto& row : Rows)
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Growing to the longer of the two sizes keeps the widths found so far and starts new
            // columns at 0, so a short row after a long one drops nothing.
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], width(row[c]));
        }
    for (const auto& row : Rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            Out << (c ? "  " : "");
            padUtf8(Out, row[c], widths[c]);
        }
        Out << '\n';
    }
}

// Needs at least one replication, since the subtraction is unsigned and would wrap at 0. The
// callers ask for it from two replications on, the fewest that give an interval: 20 replications
// read "19 d.f.".
std::string dfText(std::size_t Replications)
{
    return "(t distribution, " + std::to_string(Replications - 1) + " d.f.)";
}

// "Objective: minimise EXPR (daily cost, EUR)" when there is one.
void writeObjectiveLine(std::ostream& Out, const ExperimentSummary& Summary)
{
    if (!Summary.Goal)
        return;
    const ObjectiveSpec& spec = Summary.Goal->Spec();
    Out << "Objective: " << Summary.Goal->Text();
    // Caption and unit are each optional, and the comma appears only between two texts: "(daily
    // cost, EUR)", "(daily cost)" or "(EUR)".
    if (!spec.Caption.empty() || !spec.Unit.empty())
        Out << " (" << spec.Caption << (spec.Caption.empty() || spec.Unit.empty() ? "" : ", ")
            << spec.Unit << ')';
    Out << '\n';
}

// One number of decimals for the objective at every point, taken from the largest absolute mean,
// so that the rows of a column can be compared digit by digit. Means that are not finite are
// passed over; if none is finite, the decimals are those for 0.
int objectiveDecimalsOf(const ExperimentSummary& Summary)
{
    double typical = 0.0;
    for (const PointResult& p : Summary.Points) {
        const double mean = Summarize(ObjectiveColumn(Summary, p)).Mean;
        if (std::isfinite(mean))
            typical = std::max(typical, std::fabs(mean));
    }
    return DecimalsFor(typical);
}

// Reads the first point alone, so the summary must hold at least one. Replications are listed one
// per line, and the statistics across them follow.
void writeOnePoint(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    const PointResult& point = Summary.Points.front();
    const auto metrics = Summary.Figures();
    const std::size_t count = point.Records.size();
    Out << Summary.Model->Title << ": " << RunText(Summary, static_cast<std::int64_t>(count))
        << ", global seed " << Summary.StartSeed
        << (Summary.Mode == Seeding::PerReplication ? ", seeding per replication" : " at start")
        << "; " << Summary.Model->UnitsNote << '\n';
    if (!Note.empty())
        Out << Note << '\n';
    if (const std::string changes = ScenarioChanges(point.Scenario); !changes.empty())
        Out << "Scenario: " << changes << '\n';
    writeObjectiveLine(Out, Summary);
    Out << '\n';

    // Left empty without an objective; the loop below indexes it only under the same condition.
    const std::vector<double> objective =
        Summary.Goal ? ObjectiveColumn(Summary, point) : std::vector<double>();
    const int objectiveDecimals = Summary.Goal ? DecimalsFor(Summarize(objective).Mean) : 0;
    // 11 is the length of the word "replication", so the row numbers end under its last letter.
    pad(Out, "replication", 11);
    for (const Metric& m : metrics)
        Out << "  " << m.Key;
    if (Summary.Goal)
        Out << "  " << ObjectiveKey;
    Out << '\n';
    for (std::size_t i = 0; i < count; ++i) {
        pad(Out, std::to_string(i + 1), 11);
        for (const Metric& m : metrics) {
            Out << "  ";
            // The key's own length is the column's width here, as the header is written without
            // padding. A value longer than its key shifts the rest of its line.
            pad(Out, FixedText(m.Get(point.Records[i]), m.Decimals), m.Key.size());
        }
        if (Summary.Goal) {
            Out << "  ";
            // This width is a literal and is not taken from ObjectiveKey, as the metrics' widths
            // are from their keys, so the two have to be kept in step.
            pad(Out, FixedText(objective[i], objectiveDecimals), 9);
        }
        Out << '\n';
    }

    Out << "\nAcross replications: mean";
    if (count >= 2)
        Out << " and 95% confidence interval " << dfText(count);
    Out << '\n';
    auto across = [&](const std::string& Key, const MeanInterval& S, int Decimals) {
        const std::string mean = FixedText(S.Mean, Decimals);
        Out << "  " << Key;
        // Key and mean together fill 32 characters where they fit, with at least two spaces
        // between them. A key of 13 characters and the mean "12.345" give max(32 - 13, 6 + 2) =
        // 19. The test on the key's length comes first because 32 - Key.size() is unsigned and
        // would wrap for a longer key.
        pad(Out, mean,
            Key.size() < 32 ? std::max(32 - Key.size(), mean.size() + 2) : mean.size() + 2);
        // A single replication has a mean but no finite half-width, and then the brackets are left
        // out.
        if (std::isfinite(S.HalfWidth))
            Out << "  [" << FixedText(S.Mean - S.HalfWidth, Decimals) << ", "
                << FixedText(S.Mean + S.HalfWidth, Decimals) << ']';
        Out << '\n';
    };
    // The mean gets two more digits than the single values above it.
    for (const Metric& m : metrics)
        across(m.Key, Across(point, m), m.Decimals + 2);
    if (Summary.Goal)
        across(ObjectiveKey, Summarize(objective), objectiveDecimals);
}

// Writes the means at each point and then the paired differences to point 1. Both tables take
// their leading columns from header and rowOf, and the cells added after them must follow the
// header's order: replications when uneven, the objective, the headline figures.
void writeSweep(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    std::vector<Metric> headline;
    for (Metric& m : Summary.Figures())
        if (m.Headline)
            headline.push_back(std::move(m));
    // The first point's count stands for the whole sweep only where the points are even; the
    // uneven case prints a count per row instead.
    const std::size_t count = Summary.Points.front().Records.size();
    std::size_t total = 0;
    for (const PointResult& p : Summary.Points)
        total += p.Records.size();
    // Without a selection the count is per point: "3 points of 20 replications". After one that
    // left 20, 35 and 35 replications it is the sum: "3 points, 90 replications ... in all".
    Out << Summary.Model->Title
        << " sweep: " << plural(static_cast<std::int64_t>(Summary.Points.size()), "point", "points")
        << (Summary.Selection ? ", " : " of ")
        << RunText(Summary, static_cast<std::int64_t>(Summary.Selection ? total : count))
        << (Summary.Selection ? " in all" : "") << ", global seed " << Summary.StartSeed
        << ", seeding per replication; " << Summary.Model->UnitsNote << '\n';
    if (!Note.empty())
        Out << Note << '\n';
    if (const std::string changes =
            ScenarioChanges(Summary.Points.front().Scenario, Summary.SweepKeys);
        !changes.empty())
        Out << "Scenario: " << changes << '\n';
    writeObjectiveLine(Out, Summary);
    // After a selection the points hold different numbers of replications.
    const bool uneven = FewestReplications(Summary) != count || Summary.Selection.has_value();
    const int objectiveDecimals = Summary.Goal ? objectiveDecimalsOf(Summary) : 0;

    auto header = [&] {
        std::vector<std::string> row = {"point"};
        row.insert(row.end(), Summary.SweepKeys.begin(), Summary.SweepKeys.end());
        if (uneven)
            row.push_back("replications");
        if (Summary.Goal)
            row.push_back(ObjectiveKey);
        for (const Metric& m : headline)
            row.push_back(m.Key);
        return row;
    };
    auto rowOf = [&](std::size_t I) {
        std::vector<std::string> row = {std::to_string(I + 1)};
        row.insert(row.end(), Summary.Points[I].Values.begin(), Summary.Points[I].Values.end());
        return row;
    };

    Out << "\nAt each point: mean";
    // The degrees of freedom differ from row to row here, so the heading gives the rule and the
    // replications column gives each n.
    if (uneven)
        Out << " ± half-width of the 95% confidence interval (t distribution, n - 1 d.f. at a "
               "point of n replications)";
    else if (count >= 2)
        Out << " ± half-width of the 95% confidence interval " << dfText(count);
    Out << '\n';
    std::vector<std::vector<std::string>> rows = {header()};
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        auto row = rowOf(i);
        if (uneven)
            row.push_back(std::to_string(Summary.Points[i].Records.size()));
        if (Summary.Goal)
            row.push_back(MeanText(Summarize(ObjectiveColumn(Summary, Summary.Points[i])),
                                   objectiveDecimals));
        // At least one decimal even for a figure of whole numbers, since a mean of counts is
        // seldom whole.
        for (const Metric& m : headline)
            row.push_back(MeanText(Across(Summary.Points[i], m), std::max(m.Decimals, 1)));
        rows.push_back(std::move(row));
    }
    writeTable(Out, rows);

    // With one point there is nothing to take a difference to.
    if (Summary.Points.size() < 2)
        return;
    Out << "\nPaired difference to point 1, replication by replication: mean";
    if (uneven)
        Out << " ± half-width of the 95% confidence interval (t distribution, n - 1 d.f. over "
               "the n replications both points have)";
    else if (count >= 2)
        Out << " ± half-width of the 95% confidence interval " << dfText(count);
    Out << '\n';
    rows = {header()};
    for (std::size_t i = 1; i < Summary.Points.size(); ++i) {
        auto row = rowOf(i);
        // Pairing goes by replication number, so only the replications both points have count: 35
        // against 20 gives 20.
        if (uneven)
            row.push_back(std::to_string(
                std::min(Summary.Points[i].Records.size(), Summary.Points[0].Records.size())));
        // Point 1 goes first as the base, in the same order as in PairedToBase below; swapping the
        // two would turn the sign.
        if (Summary.Goal)
            row.push_back(MeanText(PairedDifference(ObjectiveColumn(Summary, Summary.Points[0]),
                                                    ObjectiveColumn(Summary, Summary.Points[i])),
                                   objectiveDecimals));
        for (const Metric& m : headline)
            row.push_back(MeanText(PairedToBase(Summary.Points.front(), Summary.Points[i], m),
                                   std::max(m.Decimals, 1)));
        rows.push_back(std::move(row));
    }
    writeTable(Out, rows);
}

} // namespace

// Point counts from 0 and the text from 1. An index past the last point raises std::out_of_range
// through at().
std::string PointName(const ExperimentSummary& Summary, std::size_t Point)
{
    std::string text = "point " + std::to_string(Point + 1);
    const PointResult& p = Summary.Points.at(Point);
    for (std::size_t k = 0; k < Summary.SweepKeys.size() && k < p.Values.size(); ++k)
        text += (k ? ", " : " (") + Summary.SweepKeys[k] + " = " + p.Values[k];
    return Summary.SweepKeys.empty() ? text : text + ")";
}

// Needs both a selection and an objective in the summary, as it dereferences them without a test.
// The confidence is kept as a fraction and shown in percent, so 0.95 reads "95%".
std::string SelectionGuarantee(const ExperimentSummary& Summary)
{
    const SelectionOutcome& s = *Summary.Selection;
    const ObjectiveSpec& spec = Summary.Goal->Spec();
    return std::string("if the best point's mean ") +
           (spec.Caption.empty() ? "objective" : spec.Caption) + " is " +
           (Summary.Goal->Minimise() ? "lower" : "higher") + " than every other's by at least " +
           NumberText(s.Settings.Indifference) + (spec.Unit.empty() ? "" : " " + spec.Unit) +
           " (the indifference zone), this procedure selects it with probability at least " +
           NumberText(100.0 * s.Settings.Confidence) + "%";
}

// The four blocks do not depend on each other, and each begins with an empty line, so any
// combination of them reads well after the tables.
void WriteDecisions(std::ostream& Out, const ExperimentSummary& Summary)
{
    if (Summary.Goal && Summary.Points.size() >= 2) {
        const double confidence = FamilyConfidence(Summary);
        const auto pairs = ObjectivePairs(Summary);
        const int decimals = objectiveDecimalsOf(Summary);
        // Bonferroni's correction divides the allowed error among the pairs. Three points make 3
        // pairs, so 95% together asks 1 - 0.05/3 of each, shown as 98.3333%.
        Out << "\nAll pairs of points, objective: paired difference, replication by replication "
               "(the later point minus the earlier): mean ± half-width of intervals that hold "
               "together with "
            << NumberText(100.0 * confidence) << "% confidence (Bonferroni: each at "
            << FixedText(100.0 * EachOfPairs(confidence, pairs.size()), 4)
            << "%, t distribution over the replications both points have)\n";
        std::vector<std::vector<std::string>> rows = {{"points"}};
        for (const std::string& key : Summary.SweepKeys)
            rows.front().push_back(key);
        rows.front().push_back("difference");
        for (const PairInterval& pair : pairs) {
            // Base and Other count from 0, so the pair 0 and 2 is labelled "1-3", and its swept
            // values read "2 -> 4", earlier point first.
            std::vector<std::string> row = {std::to_string(pair.Base + 1) + "-" +
                                            std::to_string(pair.Other + 1)};
            for (std::size_t k = 0; k < Summary.SweepKeys.size(); ++k)
                row.push_back(Summary.Points[pair.Base].Values[k] + " -> " +
                              Summary.Points[pair.Other].Values[k]);
            row.push_back(MeanText(pair.Difference, decimals));
            rows.push_back(std::move(row));
        }
        writeTable(Out, rows);
    }
    if (Summary.Selection) {
        const SelectionOutcome& s = *Summary.Selection;
        Out << "\nSelection of the best point (Kim and Nelson's fully sequential procedure, "
               "common random numbers): indifference zone "
            << NumberText(s.Settings.Indifference) << ", confidence "
            << NumberText(100.0 * s.Settings.Confidence) << "%, a first stage of "
            << s.Settings.FirstStage << " replications at every point, at most " << s.Settings.Most
            << '\n';
        // An empty Selected means the replications ran out with several points still in, which are
        // listed instead of a winner.
        if (s.Selected) {
            Out << "Selected: " << PointName(Summary, *s.Selected);
            if (s.Tie)
                Out << ", the first of the points whose objective stayed equal to the end";
            Out << "\nGuarantee: " << SelectionGuarantee(Summary) << '\n';
        } else {
            Out << "No point selected: after " << s.Settings.Most
                << " replications at a point these are still in:";
            for (std::size_t k = 0; k < s.Remaining.size(); ++k)
                Out << (k ? ";" : "") << ' ' << PointName(Summary, s.Remaining[k]);
            Out << " (a larger --max-replications or --indifference decides)\n";
        }
        // By is an index from 0 like Point, and PointName adds the 1 for Point itself.
        for (const Elimination& e : s.Eliminated)
            Out << "Eliminated: " << PointName(Summary, e.Point) << " after " << e.Stage
                << " replications, behind point " << e.By + 1 << '\n';
        Out << "Replications: " << s.Spent() << " in all (";
        for (std::size_t p = 0; p < s.Replications.size(); ++p)
            Out << (p ? ", " : "") << "point " << p + 1 << ": " << s.Replications[p];
        Out << ")\n";
    }
    if (Summary.Precision) {
        const PrecisionOutcome& p = *Summary.Precision;
        const std::size_t n = FewestReplications(Summary);
        Out << "\nPrecision: ";
        for (std::size_t t = 0; t < p.Targets.size(); ++t) {
            const PrecisionTarget& target = p.Targets[t];
            // A relative target is a fraction of the mean and is shown in percent: 0.05 reads
            // "±5%". An absolute one is in the figure's own unit.
            Out << (t ? "; " : "") << target.Figure << " to ±"
                << (target.Relative ? NumberText(100.0 * target.HalfWidth) + "%"
                                    : NumberText(target.HalfWidth));
        }
        Out << " (95% half-width" << (Summary.Points.size() > 1 ? ", at every point" : "")
            << "), replications added " << p.Batch << " at a time, at most " << p.Most << '\n';
        if (p.Met)
            Out << "Met after " << n << " replications\n";
        else
            Out << "Not met: the most, " << p.Most << " replications, were reached\n";
        std::vector<std::vector<std::string>> rows = {
            {"point", "figure", "mean", "half-width", "asked", "met"}};
        for (std::size_t i = 0; i < Summary.Points.size(); ++i)
            for (const PrecisionTarget& target : p.Targets) {
                const MeanInterval s = TargetInterval(Summary, target, Summary.Points[i]);
                // The mean's decimals serve the half-width and the asked value too, so the two
                // that decide "met" can be compared by eye.
                rows.push_back({std::to_string(i + 1), target.Figure,
                                FixedText(s.Mean, DecimalsFor(s.Mean)),
                                FixedText(s.HalfWidth, DecimalsFor(s.Mean)),
                                FixedText(TargetHalfWidth(target, s), DecimalsFor(s.Mean)),
                                Meets(target, s) ? "yes" : "no"});
            }
        writeTable(Out, rows);
    }
    if (Summary.Pilot) {
        const WarmUpSuggestion& w = *Summary.Pilot;
        const RunSpec& run = Summary.Model->Run;
        // Turns time units into the unit of the run's length option: a slot of 30 at 60 units per
        // length is 0.5. Only exactly 1 takes the singular noun.
        const double slot = static_cast<double>(w.SlotLength) / run.UnitsPerLength;
        Out << "\nWarm-up for " << w.Figure << " by MSER-5: " << w.Batches.size()
            << " batches of 5 slots of " << NumberText(slot) << ' '
            << (slot == 1.0 ? run.Noun : run.Nouns) << ", averaged over "
            << FewestReplications(Summary) << " replications from time 0\n";
        // Tests whether there is a cut, not its size, so a cut of 0 batches still counts as a
        // suggestion and prints "--warm-up 0".
        if (w.Cut) {
            const double cut = static_cast<double>(w.CutTime) / run.UnitsPerLength;
            Out << "Suggested: --warm-up " << NumberText(cut) << " (the first " << *w.Cut
                << " batches)\n";
        } else {
            Out << "No suggestion: the standard error still falls at half the run; run the "
                   "pilot longer\n";
        }
        // Both means take their decimals from the mean over the whole run, so the effect of the
        // cut can be read off directly.
        const int decimals = DecimalsFor(w.Whole.Mean);
        Out << "Mean after the warm-up: " << MeanText(w.Truncated, decimals)
            << "; over the whole run: " << MeanText(w.Whole, decimals)
            << " (95% intervals across replications)\n";
    }
}

// NaN and the infinities both become "-", which is how a figure without a value shows in the
// tables. The buffer limits the text to 63 characters.
std::string FixedText(double Value, int Decimals)
{
    if (!std::isfinite(Value))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", Decimals, Value);
    return text;
}

// With one decimal, a mean of 12.34 and a half-width of 0.5 give "12.3 ± 0.5". Without a finite
// mean the text is "-" alone, whatever the half-width.
std::string MeanText(const MeanInterval& S, int Decimals)
{
    std::string text = FixedText(S.Mean, Decimals);
    if (std::isfinite(S.Mean) && std::isfinite(S.HalfWidth))
        text += " ± " + FixedText(S.HalfWidth, Decimals);
    return text;
}

std::string NumberText(double Value)
{
    return ShortestNumber(Value);
}

// The noun follows the run's length and not the number of replications: "1 replication of 2 days".
// The model's run settings decide whether the warm-up is mentioned, so a length of 0 is printed as
// well.
std::string RunText(const ExperimentSummary& Summary, std::int64_t Replications)
{
    const RunSpec& run = Summary.Model->Run;
    std::string text = plural(Replications, "replication", "replications") + " of " +
                       NumberText(Summary.Length) + " " +
                       (Summary.Length == 1.0 ? run.Noun : run.Nouns);
    if (run.WarmUp)
        text += " after a warm-up of " + NumberText(Summary.WarmUp);
    return text;
}

// The layout depends on the swept keys and not on the number of points: a sweep of a single point
// still gets the sweep's table, without the paired differences.
void WriteSummaryTable(std::ostream& Out, const ExperimentSummary& Summary, const std::string& Note)
{
    if (Summary.SweepKeys.empty())
        writeOnePoint(Out, Summary, Note);
    else
        writeSweep(Out, Summary, Note);
    WriteDecisions(Out, Summary);
    writeCutDraws(Out, Summary);
    Out << "\nWall time: " << FixedText(Summary.WallSeconds, 3) << " s\n";
}
