#pragma once

#include "experiment/files/Output.h"

#include <QtCharts/QChart>

#include <filesystem>
#include <memory>

// Charts drawn into files, without a window: the drawing works on any Qt platform,
// offscreen included.

// The size of a chart drawn into a file, in pixels.
constexpr int ChartFileWidth = 800;
constexpr int ChartFileHeight = 500;

// Draws Chart at the file size into Stem + ".svg" and Stem + ".png", each drawn in memory
// and then written to its temporary file in Files, whose commit gives the set its names
// (experiment/files/Output.h).  Raises std::runtime_error naming the file when a picture
// cannot be drawn or its file not opened; a write that fails shows in Files.
void SaveChart(std::unique_ptr<QChart> Chart, const std::filesystem::path& Stem, OutputSet& Files);
