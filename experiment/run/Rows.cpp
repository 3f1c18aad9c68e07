/*
 * Holds a table's rows while their entities are live and gives them out in the order they were
 * opened, whatever order they are closed in. Open rows sit in one queue with a parallel queue of
 * closed flags; the two must stay equally long. Closing marks a row, and the closed rows at the
 * front then leave through giveOut, to the sink, the kept list or both. Open, closed and kept rows
 * can be stored in a checkpoint; after loading, Bind must run before rows are looked up, since the
 * Id column's position is not stored.
 */
#include "experiment/run/Rows.h"

#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"

#include <limits>
#include <string>

namespace {

constexpr std::size_t npos = static_cast<std::size_t>(-1);
constexpr std::uint8_t isSet = 1;
// More columns than any table has.
constexpr std::uint32_t maxColumns = 1000;

// Read one by one: a count the file cannot back fails at its end.
template <class Rows>
void loadRows(tKVLStream& Stream, Rows& Into, std::uint32_t Columns)
{
    std::uint32_t count = 0;
    Stream.Load(count);
    // Rows are added as they are read, with nothing reserved from the count, so a false count
    // cannot claim memory up front.
    for (std::uint32_t k = 0; k < count; ++k) {
        TableRow& row = Into.emplace_back(Columns);
        for (auto& field : row) {
            std::uint8_t flag = 0;
            Stream.Load(flag);
            if (flag) {
                std::int64_t value = 0;
                Stream.Load(value);
                field = value;
            }
        }
    }
}

// Each field is a flag byte, followed by the value only when the field is set; loadRows must read
// the same layout.
template <class Rows>
void storeRows(tKVLStream& Stream, const Rows& From)
{
    Stream.Save(static_cast<std::uint32_t>(From.size()));
    for (const TableRow& row : From)
        for (const auto& field : row) {
            Stream.Save(static_cast<std::uint8_t>(field ? isSet : 0));
            if (field)
                Stream.Save(*field);
        }
}

[[noreturn]] void refuse(const std::string& Cause)
{
    throw EKarvel("EntityRows: " + Cause);
}

} // namespace

EntityRows::EntityRows(const TableSpec& Table, RowSink Sink)
    : columns(Table.Columns.size()), sink(std::move(Sink))
{
    for (std::size_t c = 0; c < Table.Columns.size(); ++c)
        if (Table.Columns[c].Type == TableColumn::Kind::Id)
            idColumn = c;
}

EntityRows::EntityRows(tKVLStream& Stream) : tDummy(Stream)
{
    std::uint32_t n = 0;
    Stream.Load(n);
    // A row of no columns would take no byte of the stream: a count alone could fill memory.
    if (n == 0 || n > maxColumns)
        refuse("rows of " + std::to_string(n) + " columns");
    columns = n;
    loadRows(Stream, open, n);
    // The number of flags is not stored: there is exactly one per open row, so the open rows must
    // be loaded first.
    for (std::size_t k = 0; k < open.size(); ++k) {
        bool done = false;
        Stream.Load(done);
        closed.push_back(done);
    }
    loadRows(Stream, kept, n);
}

void EntityRows::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(static_cast<std::uint32_t>(columns));
    storeRows(Stream, open);
    for (bool done : closed)
        Stream.Save(done);
    storeRows(Stream, kept);
}

// Checks loaded rows against the table and the scenario. Required fields must be set even in rows
// still open.
void EntityRows::Bind(const TableSpec& Table, const Scenario& Values, tSimTime Now)
{
    const std::vector<TableColumn>& spec = Table.Columns;
    if (columns != spec.size())
        refuse("rows of " + std::to_string(columns) + " columns, not the table's " +
               std::to_string(spec.size()));
    for (std::size_t c = 0; c < spec.size(); ++c)
        if (spec[c].Type == TableColumn::Kind::Id)
            idColumn = c;
    lastFound = npos;
    auto check = [&](const TableRow& Row) {
        for (std::size_t c = 0; c < spec.size(); ++c) {
            const TableColumn& column = spec[c];
            const auto& field = Row[c];
            if (!field) {
                if (!column.Optional)
                    refuse("a row without its " + column.Name);
                continue;
            }
            switch (column.Type) {
            case TableColumn::Kind::Id:
                break;
            case TableColumn::Kind::Time:
                if (*field < 0 || *field > Now)
                    throw EKarvel("the checkpoint's rows run ahead of its clock");
                break;
            case TableColumn::Kind::Integer:
                // With UpToKey naming a parameter of value 4, the values 1 to 4 pass while 0 and 5
                // are refused.
                if (*field < 1 ||
                    (!column.UpToKey.empty() && *field > Values.Integer(column.UpToKey)))
                    refuse("a " + column.Name + " of " + std::to_string(*field));
                break;
            }
        }
    };
    for (const TableRow& row : open)
        check(row);
    for (const TableRow& row : kept)
        check(row);
}

// Remembers the last hit, so repeated calls for one Id skip the search. Whatever moves rows or
// changes an Id must reset lastFound. A miss leaves the memory as it was.
std::size_t EntityRows::find(std::int64_t Id) const noexcept
{
    if (lastFound != npos && lastId == Id)
        return lastFound;
    const std::size_t k = search(Id);
    if (k != npos) {
        lastFound = k;
        lastId = Id;
    }
    return k;
}

std::size_t EntityRows::search(std::int64_t Id) const noexcept
{
    if (open.empty())
        return npos;
    // Ids are most often consecutive: the row of Id then lies Id - first places on (modulo
    // 2^64, so that the distance stays right where ids wrap).
    if (const auto& first = open.front()[idColumn]) {
        // With Ids 7, 8, 9 open, Id 8 gives distance 1 and is found at once. Id 5 wraps to a huge
        // distance, fails the size test and falls through to the scan from the newest row.
        const std::uint64_t distance =
            static_cast<std::uint64_t>(Id) - static_cast<std::uint64_t>(*first);
        if (distance < open.size() && open[distance][idColumn] == Id)
            return static_cast<std::size_t>(distance);
    }
    for (std::size_t k = open.size(); k-- > 0;)
        if (open[k][idColumn] == Id)
            return k;
    return npos;
}

void EntityRows::Open(std::int64_t Id)
{
    TableRow& row = open.emplace_back(columns);
    row[idColumn] = Id;
    closed.push_back(false);
    lastFound = npos;
}

bool EntityRows::Set(std::int64_t Id, ColumnHandle Column, std::int64_t Value)
{
    const std::size_t k = find(Id);
    if (k == npos)
        return false;
    open[k].at(Column.Index) = Value;
    // Writing the Id column changes the key the row is found by, so the remembered Id may no
    // longer match it.
    if (Column.Index == idColumn)
        lastFound = npos;
    return true;
}

std::optional<std::int64_t> EntityRows::Get(std::int64_t Id, ColumnHandle Column) const
{
    const std::size_t k = find(Id);
    return k == npos ? std::nullopt : open[k].at(Column.Index);
}

// With rows 1, 2, 3 open, closing 2 only marks it; closing 1 then gives out 1 and 2, and 3 becomes
// the front. An unknown Id is ignored.
void EntityRows::Close(std::int64_t Id)
{
    const std::size_t k = find(Id);
    if (k == npos)
        return;
    closed[k] = true;
    // Removing rows from the front shifts the index of those behind.
    lastFound = npos;
    while (!open.empty() && closed.front()) {
        giveOut(open.front());
        open.pop_front();
        closed.pop_front();
    }
}

// Gives out the remaining rows in opening order, closed or not.
void EntityRows::Finish()
{
    for (const TableRow& row : open)
        giveOut(row);
    open.clear();
    closed.clear();
    lastFound = npos;
}

void EntityRows::Keep(bool On)
{
    keep = On;
    if (!On)
        kept = {};
}

// Rows go straight to the sink, not through giveOut, which could append to the list being walked.
// The list is emptied even without a sink.
void EntityRows::Replay()
{
    if (sink)
        for (const TableRow& row : kept)
            sink(row);
    kept = {};
}

void EntityRows::giveOut(const TableRow& Row)
{
    if (keep)
        kept.push_back(Row);
    if (sink)
        sink(Row);
}
