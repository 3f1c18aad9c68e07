#pragma once

#include "experiment/figures/Records.h"
#include "experiment/model/Scenario.h"
#include "experiment/model/Table.h"

#include <cstdint>
#include <map>
#include <queue>
#include <string>
#include <vector>

// One replication's rows of the per-entity table, checked as they come against what the
// table declares (experiment/model/Table.h) and, after the last, against the replication's
// record.  A run checks its rows so as it gives them out, and merge each shard's table,
// with this code: what one accepts the other does.
//
// Each row: the id counts 1, 2, 3 ...; a time lies from the time columns left of it to the
// end of the run; an integer from 1 to its key's value; a column that must be set is; with
// Milestones no column is set after an empty one; a unit of a resource is held by one row
// at a time.  After the last row, in a run without a warm-up (whose table and figures cover
// the same time): as many rows, and rows setting each counted column, as the record's
// counts say, and each tally that rows observe has exactly the count, sum and largest that
// the rows give, added in the order of their times.  (Where observations of different
// values share an instant, the order the run added them in is not in the table: their sum
// may then differ by its rounding, and no more.)
class TableCheck {
public:
    // For the rows of a replication of a point with Scenario in a run to Horizon (time
    // units, the warm-up included) whose figures count from WarmUp; UnitsPerTime converts
    // time units to the model's time.
    TableCheck(const TableSpec& Table, const Scenario& Scenario, tSimTime WarmUp, tSimTime Horizon,
               double UnitsPerTime);

    // The next row: why no run gives it, or "".
    [[nodiscard]] std::string Row(const TableRow& Row);
    // After the last row: why the rows cannot be those of Record (of Layout), or "".
    [[nodiscard]] std::string End(const RecordLayout& Layout, const Record& R);

private:
    struct Observation {
        tSimTime At = 0;
        std::int64_t Row = 0;
        double Value = 0.0;
        std::size_t Tally = 0;
        bool operator>(const Observation& O) const noexcept
        {
            return At != O.At ? At > O.At : Row > O.Row;
        }
    };
    struct Recomputed {
        std::int64_t Count = 0;
        double Sum = 0.0;
        double Magnitude = 0.0; // the sum of the values' magnitudes
        double Max = 0.0;
        tSimTime GroupAt = -1;
        double GroupValue = 0.0;
        bool Ambiguous = false;
    };

    // Adds, in time order, the observations made before Until.
    void addUpTo(tSimTime Until);

    const TableSpec& table;
    tSimTime warmUp;
    tSimTime horizon;
    double unitsPerTime;
    std::int64_t upTo = 0;
    std::int64_t rows = 0;
    std::vector<std::int64_t> set;
    // Whether the rows must come in the order of their first time, and the last one seen.
    bool ordered = false;
    tSimTime lastFirst = 0;
    std::priority_queue<Observation, std::vector<Observation>, std::greater<>> pending;
    std::map<std::size_t, Recomputed> tallies;
    // Per column holding units and per unit: the intervals held, by their start.
    std::map<std::pair<std::size_t, std::int64_t>,
             std::map<tSimTime, std::pair<tSimTime, std::int64_t>>>
        held;
};
