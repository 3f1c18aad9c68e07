// A picture from a graph in Graphviz's dot language, for the tools that draw (nets, block
// models).
#pragma once

#include <string>

// Dot, drawn from File, rendered in the format Picture's extension names (svg without one)
// and written to Picture whole (WriteFileWhole); "" when written, else why not, for a
// message line after the program's name.
[[nodiscard]] std::string DrawDot(const std::string& Dot, const std::string& File,
                                  const std::string& Picture);
