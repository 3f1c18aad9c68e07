#pragma once

#include "experiment/model/Figure.h"
#include "experiment/model/Parameter.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The per-entity table a model may yield beside its figures: a row per entity (a
// locomotive, a customer) with its id and the times of its milestones.  The model declares
// the columns once (TableSpec) and sets them through the handles the declaration returns;
// the engine keeps the rows and gives them out in order (experiment/run/Rows.h).

// One column of the per-entity table (after "replication").  Values are integers;
// optional ones are empty where the run ended first.
struct TableColumn {
    enum class Kind : std::uint8_t {
        Id,   // 1, 2, 3 ... in order within a replication
        Time, // time units, from 0 to the end of the run, never before the time columns left of it
        Integer, // from 1 to the value of UpToKey
    };
    std::string Name;
    Kind Type = Kind::Time;
    bool Optional = false;
    std::string UpToKey;
    // The number of rows where this column is set equals this figure (a Count, or a
    // Tally's count, by its index) of the replication (in a run without a warm-up, whose
    // table and figures cover the same time); NoFigure for no such rule.
    std::size_t CountedBy = NoFigure;
    // Each row where this Time column is set gave the Tally with this index one observation
    // at this column's time: this column minus column ObservedFrom, in the model's time
    // (RunSpec::UnitsPerTime); NoFigure for none.
    std::size_t Observes = NoFigure;
    std::size_t ObservedFrom = 0;
    // An Integer column that names a unit of a resource (a pit) which the row's entity
    // holds from column HeldFrom to column HeldUntil (to the end of the run while that is
    // empty), one entity at a time; NoColumn for none.
    std::size_t HeldFrom = NoColumn;
    std::size_t HeldUntil = NoColumn;

    static constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);
};

// A declared column: its place in the row.
struct ColumnHandle {
    std::size_t Index = 0;
};

class TableSpec;

// The declaration of one column, as TableSpec::Id, Time and Integer start it.
class ColumnDeclaration {
public:
    ColumnDeclaration(TableSpec& Table, std::size_t Index) noexcept : table(&Table), index(Index) {}
    // Empty where the run ended first.
    ColumnDeclaration& Optional();
    // As many rows set this column as Figure counts (a Count, or a Tally's observations).
    ColumnDeclaration& CountedBy(CountHandle Figure);
    ColumnDeclaration& CountedBy(TallyHandle Figure);
    // A Time column: every row that sets it gave Figure one observation at its time, this
    // column minus From in the model's time; the rows then determine Figure's count, sum
    // and largest, which a record must equal exactly.  The rows must come in the order of
    // their first Time column, as entities numbered as they come do.
    ColumnDeclaration& Observes(TallyHandle Figure, ColumnHandle From);

    operator ColumnHandle() const noexcept { return {index}; }

private:
    TableSpec* table;
    std::size_t index;
};

class TableSpec {
public:
    TableSpec() = default;
    // What the rows are, for --help: "per-locomotive table".
    explicit TableSpec(std::string What) : What(std::move(What)) {}

    // The columns, in order: the entity's id, a time, an integer from 1 to the value of
    // the Integer parameter UpTo.
    ColumnDeclaration Id(std::string Name);
    ColumnDeclaration Time(std::string Name);
    ColumnDeclaration Integer(std::string Name, const ParameterHandle& UpTo);
    // Every replication (without a warm-up) has as many rows as Figure counts.
    void RowsCountedBy(CountHandle Figure) { RowsCount = Figure.Index; }
    // Each row's columns are set from left to right, as the milestones they are: a column
    // set follows no empty one.
    void Milestones() { InOrder = true; }
    // The Integer column Unit names a unit of a resource (a pit) that the entity holds
    // from column From to column Until (to the end of the run while Until is empty), one
    // entity at a time.  The rows must come in the order of their first Time column.
    void Held(ColumnHandle Unit, ColumnHandle From, ColumnHandle Until);

    std::string What;
    std::vector<TableColumn> Columns;
    std::size_t RowsCount = NoFigure;
    bool InOrder = false;

private:
    ColumnDeclaration add(TableColumn Column);
};

using TableRow = std::vector<std::optional<std::int64_t>>;
using RowSink = std::function<void(const TableRow&)>;
