#include "experiment/figures/TableCheck.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::string numberText(double Value)
{
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, Value).ptr};
}

} // namespace

TableCheck::TableCheck(const TableSpec& Table, const Scenario& Scenario, tSimTime WarmUp,
                       tSimTime Horizon, double UnitsPerTime)
    : table(Table), warmUp(WarmUp), horizon(Horizon), unitsPerTime(UnitsPerTime),
      set(Table.Columns.size(), 0)
{
    for (const TableColumn& c : table.Columns) {
        if (c.Type == TableColumn::Kind::Integer && !c.UpToKey.empty())
            upTo = Scenario.Integer(c.UpToKey);
        if (c.Observes != NoFigure)
            tallies[c.Observes];
        ordered = ordered || c.Observes != NoFigure || c.HeldFrom != TableColumn::NoColumn;
    }
}

std::string TableCheck::Row(const TableRow& Row)
{
    const std::size_t n = table.Columns.size();
    if (Row.size() != n)
        return "expected " + std::to_string(n) + " fields after the replication";
    ++rows;
    tSimTime lastTime = 0;
    std::optional<tSimTime> first;
    const TableColumn* empty = nullptr;
    for (std::size_t c = 0; c < n; ++c) {
        const TableColumn& column = table.Columns[c];
        if (!Row[c]) {
            if (!column.Optional)
                return column.Name + " is empty";
            empty = empty ? empty : &column;
            continue;
        }
        if (table.InOrder && empty)
            return column.Name + " is set, but " + empty->Name + " before it is empty";
        const std::int64_t v = *Row[c];
        ++set[c];
        switch (column.Type) {
        case TableColumn::Kind::Id:
            if (v != rows)
                return column.Name + " must be " + std::to_string(rows) + ", got " +
                       std::to_string(v);
            break;
        case TableColumn::Kind::Time:
            if (v < lastTime || v > horizon)
                return column.Name + " must lie from " + std::to_string(lastTime) + " to " +
                       std::to_string(horizon) + ", got " + std::to_string(v);
            lastTime = v;
            first = first ? first : v;
            break;
        case TableColumn::Kind::Integer:
            if (v < 1 || v > upTo)
                return column.Name + " must be from 1 to " + std::to_string(upTo) + ", got " +
                       std::to_string(v);
            break;
        }
    }
    if (ordered && first) {
        if (*first < lastFirst)
            return "a row whose first time " + std::to_string(*first) +
                   " is before the row before's, " + std::to_string(lastFirst);
        lastFirst = *first;
        // No later row observes anything before its first time.
        addUpTo(*first);
    }
    for (std::size_t c = 0; c < n; ++c) {
        const TableColumn& column = table.Columns[c];
        if (column.Observes != NoFigure && Row[c] && Row[column.ObservedFrom])
            pending.push({*Row[c], rows,
                          static_cast<double>(*Row[c] - *Row[column.ObservedFrom]) / unitsPerTime,
                          column.Observes});
        if (column.HeldFrom == TableColumn::NoColumn || !Row[c] || !Row[column.HeldFrom])
            continue;
        const tSimTime from = *Row[column.HeldFrom];
        const tSimTime until = Row[column.HeldUntil] ? *Row[column.HeldUntil] : horizon;
        auto& intervals = held[{c, *Row[c]}];
        // Intervals that end before this row's first time meet no later row's.
        while (!intervals.empty() && first && intervals.begin()->second.first < *first)
            intervals.erase(intervals.begin());
        auto after = intervals.lower_bound(from);
        const auto clash = [&](const auto& Other) {
            return column.Name + " " + std::to_string(*Row[c]) + " is held by row " +
                   std::to_string(Other->second.second) + " from " + std::to_string(Other->first) +
                   " to " + std::to_string(Other->second.first) + " and by this row from " +
                   std::to_string(from) + " to " + std::to_string(until);
        };
        if (after != intervals.end() && after->first < until)
            return clash(after);
        if (after != intervals.begin() && std::prev(after)->second.first > from)
            return clash(std::prev(after));
        intervals.emplace_hint(after, from, std::make_pair(until, rows));
    }
    return {};
}

void TableCheck::addUpTo(tSimTime Until)
{
    while (!pending.empty() && pending.top().At < Until) {
        const Observation o = pending.top();
        pending.pop();
        Recomputed& t = tallies[o.Tally];
        if (t.Count > 0 && o.At == t.GroupAt && o.Value != t.GroupValue)
            t.Ambiguous = true;
        t.GroupAt = o.At;
        t.GroupValue = o.Value;
        t.Sum += o.Value;
        t.Magnitude += std::fabs(o.Value);
        if (++t.Count == 1 || o.Value > t.Max)
            t.Max = o.Value;
    }
}

std::string TableCheck::End(const RecordLayout& Layout, const Record& R)
{
    // Rows and figures cover the same time only without a warm-up.
    if (warmUp != 0)
        return {};
    auto counted = [&](std::size_t Figure, std::int64_t Rows, const std::string& What) {
        const RecordField* f = Figure == NoFigure ? nullptr : Layout.OfFigure(Figure);
        if (!f || static_cast<double>(Rows) == R[f->Offset])
            return std::string();
        return std::to_string(Rows) + " " + What + ", but the record's " + f->Key + " is " +
               numberText(R[f->Offset]);
    };
    if (std::string cause = counted(table.RowsCount, rows, "rows"); !cause.empty())
        return cause;
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
        if (std::string cause =
                counted(table.Columns[c].CountedBy, set[c], "rows with " + table.Columns[c].Name);
            !cause.empty())
            return cause;
    addUpTo(std::numeric_limits<tSimTime>::max());
    for (const auto& [figure, t] : tallies) {
        const RecordField* count = Layout.Find(figure, FigureField::TallyCount);
        const RecordField* sum = Layout.Find(figure, FigureField::TallySum);
        const RecordField* max = Layout.Find(figure, FigureField::TallyMax);
        if (!count || !sum || !max)
            continue;
        const double recordSum = R[sum->Offset], recordMax = R[max->Offset];
        auto differs = [&](const RecordField& F, double Rows) {
            return "the rows give " + F.Key + " " + numberText(Rows) + ", the record " +
                   numberText(R[F.Offset]);
        };
        if (static_cast<double>(t.Count) != R[count->Offset])
            return differs(*count, static_cast<double>(t.Count));
        if (t.Count == 0)
            continue;
        if (t.Max != recordMax)
            return differs(*max, t.Max);
        // Two orders of adding differ by at most the rounding of each partial sum.
        const double slack = t.Ambiguous ? 2.0 * static_cast<double>(t.Count) *
                                               std::numeric_limits<double>::epsilon() * t.Magnitude
                                         : 0.0;
        if (!(std::fabs(t.Sum - recordSum) <= slack))
            return differs(*sum, t.Sum);
    }
    return {};
}
