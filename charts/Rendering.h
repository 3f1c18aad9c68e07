#pragma once

#include "experiment/files/Output.h"

#include <QtCharts/QChart>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// Charts drawn into files, without a window: the drawing works on any Qt platform,
// offscreen included.

// Writes Bytes to Path whole or not at all: to a temporary file of its own beside Path
// first (persistence/FileOutput.h), every write, the sync and the close checked, then given
// Path's name.  Raises std::runtime_error "cannot write 'Path': " and the system's cause
// ("No space left on device") when any step fails; the temporary is removed and an earlier
// Path is left as it was.
void WriteWhole(const std::filesystem::path& Path, std::string_view Bytes);

// An SVG's font families with the generic fallbacks every browser has after them.
[[nodiscard]] std::string BrowserFonts(std::string Svg);

// The size of a chart drawn into a file, in pixels.
constexpr int ChartFileWidth = 800;
constexpr int ChartFileHeight = 500;

// Draws Chart at the file size into Stem + ".svg" and Stem + ".png", each drawn in memory
// and then written to its temporary file in Files, whose commit gives the set its names
// (experiment/files/Output.h).  Raises std::runtime_error naming the file when a picture
// cannot be drawn or its file not opened; a write that fails shows in Files.
void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem, OutputSet& Files);

enum class ChartFormat : std::uint8_t { Svg, Png };

// Draws Chart at the file size into Path in Format, written whole (WriteWhole); raises as
// SaveChart.
void SaveChartFile(std::unique_ptr<QChart> Chart, const std::filesystem::path& Path,
                   ChartFormat Format);
