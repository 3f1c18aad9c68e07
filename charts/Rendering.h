#pragma once

#include <QtCharts/QChart>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Charts drawn into files, without a window: the drawing works on any Qt platform,
// offscreen included.

// Writes Bytes to Path whole or not at all: to Path + ".part" first, every write and the
// close checked, then renamed to Path.  Raises std::runtime_error "cannot write 'Path': "
// and the system's cause ("No space left on device") when any step fails; the part is
// removed and an earlier Path is left as it was.
void WriteWhole(const std::filesystem::path& Path, std::string_view Bytes);

// An SVG's font families with the generic fallbacks every browser has after them.
[[nodiscard]] std::string BrowserFonts(std::string Svg);

// The size of a chart drawn into a file, in pixels.
constexpr int ChartFileWidth = 800;
constexpr int ChartFileHeight = 500;

// Draws Chart at the file size into Stem + ".svg" and Stem + ".png", each drawn in memory
// and then written whole (WriteWhole).  Raises std::runtime_error naming the file when a
// picture cannot be drawn or written: no file is then left cut short under its name, and
// the caller, told, writes nothing that would present the set as complete.
void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem);

enum class ChartFormat : std::uint8_t { Svg, Png };

// Draws Chart at the file size into Path in Format, written whole; raises as SaveChart.
void SaveChartFile(std::unique_ptr<QChart> Chart, const std::filesystem::path& Path,
                   ChartFormat Format);
