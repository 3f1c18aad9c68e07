#pragma once

// Checks of the report's files, beside the summaries of SummaryFixtures.h.

#include "SummaryFixtures.h"

#include <filesystem>
#include <string>
#include <vector>

// The whole of the file at Path.
[[nodiscard]] std::string Slurp(const std::filesystem::path& Path);

// Dir holds index.html, every chart of Names as a well-formed SVG and an 800 x 500 PNG, and
// Others, and nothing else; the page refers to those charts' files and to nothing else, and
// opens offline (no scripts, no style sheets or addresses outside the folder).
void ExpectReport(const std::filesystem::path& Dir, const std::vector<std::string>& Names,
                  const std::vector<std::string>& Others = {});
