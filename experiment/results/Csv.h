#pragma once

#include "experiment/model/Table.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The per-entity table as CSV, the run's rows and merge's joined tables alike.

// The per-entity table: the header line, then one line per entity; empty fields where the
// run ended first.  With a sweep, every row starts with the point's number and its value
// of each swept key (PointColumns, from CsvPointColumns).
void WriteCsvHeader(std::ostream& Out, const TableSpec& Table,
                    const std::vector<std::string>& SweepKeys);
[[nodiscard]] std::string CsvHeader(const TableSpec& Table,
                                    const std::vector<std::string>& SweepKeys);
[[nodiscard]] std::string CsvPointColumns(std::size_t Point,
                                          const std::vector<std::string>& Values);
// A CSV field, quoted when it holds a comma, a quote or a line break.
[[nodiscard]] std::string CsvField(const std::string& Text);

void WriteCsvRow(std::string& Out, std::string_view PointColumns, std::int64_t Replication,
                 const TableRow& Row);
