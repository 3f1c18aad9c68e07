#pragma once

#include "experiment/model/Model.h"
#include "persistence/Dummy.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// The per-entity table of one replication, kept by the engine for the model: a row per
// entity, opened by its id, set column by column while the entity goes through the model,
// and closed when it is final.  Rows are given out in the order they were opened, each as
// soon as it and every row before it are closed, so that only the entities still in the
// model and those behind them are held; the run's end gives out the rest.  While Keep is
// set, the rows given out are kept too, so that a replication resumed from a checkpoint
// gives the whole table (Replay).
//
// Stored form: the number of open rows (4), then per row each column as a flag (1) and,
// when set, its value (8); the closed flags of the open rows (1 each); then the kept rows
// alike, without flags.
class EntityRows final : public tDummy {
public:
    // The rows of Table, given out to Sink (which may be empty).
    explicit EntityRows(const TableSpec& Table, RowSink Sink = {});
    explicit EntityRows(tKVLStream& Stream);
    void Store(tKVLStream& Stream) const override;

    // After a load: takes the table and checks the rows against it at Values and the clock
    // Now: every column not optional set, times from 0 to Now, integers from 1 to their
    // parameter's value.  Raises EKarvel.
    void Bind(const TableSpec& Table, const Scenario& Values, tSimTime Now);
    // Where the rows go from now on.
    void SendTo(RowSink Sink) { sink = std::move(Sink); }

    // Opens the row of entity Id, with its id column set, after every row opened so far; no
    // other open row may have the same id.
    void Open(std::int64_t Id);
    // Sets Column of the open row of Id; false (and nothing set) when Id has no open row.
    bool Set(std::int64_t Id, ColumnHandle Column, std::int64_t Value);
    // Column of the open row of Id; empty when unset or when Id has no open row.
    [[nodiscard]] std::optional<std::int64_t> Get(std::int64_t Id, ColumnHandle Column) const;
    // The row of Id is final: it is given out once every row before it is.
    void Close(std::int64_t Id);
    // The rows still open, in the order they were opened.
    [[nodiscard]] const std::deque<TableRow>& StillOpen() const noexcept { return open; }

    // Gives out every open row, in order (the end of the run).
    void Finish();
    // While set, the rows given out are kept as well; unset forgets them.
    void Keep(bool On);
    // Gives out the kept rows again and forgets them (a resumed replication, before it goes
    // on).
    void Replay();

private:
    // The place of Id's open row, or npos: the place found last when it is Id's again (a
    // model sets an entity's columns one after another), otherwise search's.
    [[nodiscard]] std::size_t find(std::int64_t Id) const noexcept;
    [[nodiscard]] std::size_t search(std::int64_t Id) const noexcept;
    void giveOut(const TableRow& Row);

    std::size_t idColumn = 0;
    std::size_t columns = 0;
    RowSink sink;
    std::deque<TableRow> open;
    std::deque<bool> closed;
    bool keep = false;
    std::vector<TableRow> kept;
    // What find gave last, while the open rows and their ids stay as they were then (reset
    // by every change to either); npos when nothing is kept.
    mutable std::size_t lastFound = static_cast<std::size_t>(-1);
    mutable std::int64_t lastId = 0;
};
