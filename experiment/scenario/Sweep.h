#pragma once

#include "experiment/scenario/ScenarioFile.h"

#include <cstddef>
#include <string>
#include <vector>

// A sweep: scenario keys each given a list of values; the grid of all their combinations.

// One swept key with its values as written (each a TOML value or a bare word).
struct SweepAxis {
    std::string Key;
    std::vector<std::string> Values;
};

// KEY=V1,V2,...; commas inside brackets or quotes do not separate values, so arrays can
// be swept.  Raises ScenarioError naming "--sweep ARGUMENT" for a missing '=', an empty
// value or an unknown key of Parameters; the values themselves are checked when a point is
// resolved.
[[nodiscard]] SweepAxis ParseSweep(const std::vector<Parameter>& Parameters,
                                   const std::string& Argument);

// One point of the grid: a value of each axis, and the overrides that set them.
struct SweepPoint {
    std::vector<std::string> Values;
    std::vector<ScenarioOverride> Overrides;
};

// Every combination, the first axis varying slowest; one point without overrides when
// there is no axis.  Raises ScenarioError when a key is swept twice.
[[nodiscard]] std::vector<SweepPoint> SweepGrid(const std::vector<SweepAxis>& Axes);
