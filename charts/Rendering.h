#pragma once

#include <QtCharts/QChart>

#include <filesystem>
#include <functional>
#include <memory>

// Charts drawn into files, without a window: the drawing works on any Qt platform,
// offscreen included.

// Writes Path whole or not at all: Write(Part) writes the file Part (Path + ".part") and
// says whether that succeeded; Part is then renamed to Path.  Raises std::runtime_error
// naming Path when Write fails or the rename does (Part is removed).
void WriteWhole(const std::filesystem::path& Path,
                const std::function<bool(const std::filesystem::path& Part)>& Write);

// The size of a chart drawn into a file, in pixels.
constexpr int ChartFileWidth = 800;
constexpr int ChartFileHeight = 500;

// Draws Chart at the file size into Stem + ".svg" and Stem + ".png".  Each file is written
// as NAME.part and renamed once complete.  Raises std::runtime_error naming the file when
// one cannot be written (its partial file is removed).
void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem);
