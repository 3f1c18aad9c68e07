// The check of a replication's rows against what its table declares and against its record:
// each rule that refuses, the exact recomputation of an observed tally, and an instant where
// observations of different values meet.

#include "experiment/figures/TableCheck.h"
#include "experiment/model/Model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Visitors: each comes, takes a desk from "began" to "done", and waits from coming to
// beginning.
struct Desks {
    ModelDescription Model;
    CountHandle Came;
    TallyHandle Wait;
    Scenario Values{WithEngineParameters({IntegerParameter("desks.count", 2, {1, false, 9}, "")})};
    RecordLayout Layout;

    Desks()
    {
        Came = Model.Count("came", "Visitors");
        Wait = Model.Tally("wait", "wait");
        TableSpec& t = Model.Table.emplace("visitor table");
        t.Id("visitor");
        const ColumnHandle came = t.Time("came");
        const ColumnHandle desk = t.Integer("desk", {"desks.count"}).Optional();
        const ColumnHandle began = t.Time("began").Optional().CountedBy(Wait).Observes(Wait, came);
        const ColumnHandle done = t.Time("done").Optional();
        t.Held(desk, began, done);
        t.RowsCountedBy(Came);
        t.Milestones();
        Layout = RecordLayout(Model.Figures, MaxUnits(Model.Figures, {&Values}));
    }

    // The record of Rows: their count, and the waits added in the order of their starts.
    Record RecordOf(const std::vector<TableRow>& Rows, const std::vector<double>& Waits) const
    {
        Record r(Layout.Size(), 0.0);
        r[Layout.OfFigure(Came.Index)->Offset] = static_cast<double>(Rows.size());
        const RecordField& count = *Layout.OfFigure(Wait.Index);
        double sum = 0.0, max = 0.0;
        for (double w : Waits) {
            sum += w;
            max = std::max(max, w);
        }
        r[count.Offset] = static_cast<double>(Waits.size());
        r[count.Offset + 1] = sum;
        r[count.Offset + 2] = max;
        return r;
    }

    // The first cause the check gives for Rows, with the record of Waits at the end.
    std::string Check(const std::vector<TableRow>& Rows, const std::vector<double>& Waits) const
    {
        TableCheck check(*Model.Table, Values, 0, 1000, 10.0);
        for (const TableRow& row : Rows)
            if (std::string cause = check.Row(row); !cause.empty())
                return cause;
        return check.End(Layout, RecordOf(Rows, Waits));
    }
};

constexpr std::nullopt_t none = std::nullopt;

TEST(TableCheck, RowsThatNoRunGivesAreRefused)
{
    const Desks d;
    struct Case {
        std::vector<TableRow> rows;
        std::vector<double> waits;
        std::string cause;
    };
    const Case cases[] = {
        // Waits 0.1 and 0.2 (time units of 10 in the model's time), in the order of their
        // starts.
        {{{1, 0, 1, 1, 5}, {2, 2, 2, 4, none}}, {0.1, 0.2}, ""},
        {{{1, 0, 1, 1, 5}, {3, 2, 2, 4, none}}, {0.1, 0.2}, "visitor must be 2, got 3"},
        {{{1, 0, 3, 1, 5}}, {0.1}, "desk must be from 1 to 2, got 3"},
        {{{1, 4, 1, 1, 5}}, {}, "began must lie from 4 to 1000, got 1"},
        {{{1, 0, none, none, 5}}, {}, "done is set, but desk before it is empty"},
        {{{1, 0, 1, 1, 5}, {2, 2, 1, 4, 6}},
         {0.1, 0.2},
         "desk 1 is held by row 1 from 1 to 5 and by this row from 4 to 6"},
        {{{1, 0, 1, 1, none}, {2, 2, 1, 999, 1000}},
         {0.1, 99.7},
         "desk 1 is held by row 1 from 1 to 1000 and by this row from 999 to 1000"},
        {{{1, 3, 1, 3, 5}, {2, 2, 2, 4, none}},
         {0.0, 0.2},
         "a row whose first time 2 is before the row before's, 3"},
        // The record's figures are not the rows'.
        {{{1, 0, 1, 1, 5}, {2, 2, 2, 4, none}},
         {0.15, 0.2},
         "the rows give wait_sum 0.30000000000000004, the record 0.35"},
        // Added in another order than the times say: 0.1 + 0.4 + 0.2 is 0.7, 0.1 + 0.2 + 0.4
        // is not.
        {{{1, 0, 1, 1, 5}, {2, 6, 1, 10, none}, {3, 9, 2, 11, none}},
         {0.1, 0.2, 0.4},
         "the rows give wait_sum 0.7, the record 0.7000000000000001"},
        {{{1, 0, 1, 1, 5}}, {0.1, 0.2}, "1 rows with began, but the record's wait_count is 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        EXPECT_EQ(d.Check(c.rows, c.waits), c.cause);
    }
}

TEST(TableCheck, ObservationsAreAddedInTheOrderOfTheirTimes)
{
    const Desks d;
    // Visitor 2 begins before visitor 1: the tally got 0.3 (at 6) before 0.7 (at 7).
    const std::vector<TableRow> rows = {{1, 0, 1, 7, none}, {2, 3, 2, 6, none}};
    EXPECT_EQ(d.Check(rows, {0.3, 0.7}), "");
    // Observations of different values at one instant may have been added in either order:
    // 0.4 and 0.2 both at 10, after 0.1, give 0.7 one way and 0.7000000000000001 the other,
    // and either is taken.
    const std::vector<TableRow> tied = {{1, 0, 1, 1, 5}, {2, 6, 1, 10, none}, {3, 8, 2, 10, none}};
    const std::vector<double> waits = {0.1, 0.2, 0.4};
    EXPECT_EQ(d.Check(tied, waits), "");
    EXPECT_EQ(d.Check(tied, {0.1, 0.4, 0.2}), "");
}

} // namespace
