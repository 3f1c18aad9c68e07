#include "experiment/results/Csv.h"

#include <charconv>

std::string CsvField(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    std::string quoted = "\"";
    for (char c : Text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string CsvHeader(const TableSpec& Table, const std::vector<std::string>& SweepKeys)
{
    std::string text;
    if (!SweepKeys.empty()) {
        text = "point";
        for (const std::string& key : SweepKeys)
            text += ',' + CsvField(key);
        text += ',';
    }
    text += "replication";
    for (const TableColumn& c : Table.Columns)
        text += ',' + c.Name;
    return text;
}

void WriteCsvHeader(std::ostream& Out, const TableSpec& Table,
                    const std::vector<std::string>& SweepKeys)
{
    Out << CsvHeader(Table, SweepKeys) << '\n';
}

std::string CsvPointColumns(std::size_t Point, const std::vector<std::string>& Values)
{
    if (Values.empty())
        return {};
    std::string text = std::to_string(Point);
    for (const std::string& v : Values)
        text += ',' + CsvField(v);
    return text + ',';
}

void WriteCsvRow(std::string& Out, std::string_view PointColumns, std::int64_t Replication,
                 const TableRow& Row)
{
    char number[24];
    Out += PointColumns;
    Out.append(number, std::to_chars(number, number + sizeof number, Replication).ptr);
    for (const auto& field : Row) {
        Out += ',';
        if (field)
            Out.append(number, std::to_chars(number, number + sizeof number, *field).ptr);
    }
    Out += '\n';
}
