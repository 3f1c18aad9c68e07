#pragma once

// Summaries for the tests of the summary JSON's reader and of the report.  The summaries are as a
// model's tool writes them with their chart figures, made by hand so that every figure is known: a
// small post office with customers ("arrivals", a count), their wait at the counter ("wait", a
// tally with a histogram), each counter's and the hall's busy share ("counter" per unit of
// counters.count, "hall") and the queue over the day ("queue", a level in half-hour slots).

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// One point of three replications, each with arrivals, wait_mean_s, wait_max_s,
// counter1_util, counter2_util, hall_util and queue_mean:
//   1: 10, 2.0, 5.0, 0.5, null, 0.25, 1.0
//   2: 12, 4.0, 7.0, 0.7, 0.3, 0.35, 2.0
//   3: 14, 6.0, 9.0, 0.9, 0.5, 0.45, 3.0
// with a histogram of 6 waits (first width 1, width 2: counts 3, 1, 0, 2, then zeros) and
// the queue's profile over four slots of 1800 time units (3600 to the hour): [3, 1, 2],
// [3, 2, 0.5], [2, 0.5, 0], [0, 0, 0] as [count, mean, squares].
[[nodiscard]] Json OnePointSummary();

// A sweep over Keys with one point per entry of Values (a value per key) and at each point
// one replication per entry of Arrivals[point]: arrivals as given, every other figure as in
// OnePointSummary's first replication, and no chart figures but the first point's
// (OnePointSummary's, with no more replications in a slot than there are).
[[nodiscard]] Json SweepSummary(const std::vector<std::string>& Keys,
                                const std::vector<std::vector<Json>>& Values,
                                const std::vector<std::vector<double>>& Arrivals);

// A fresh empty directory under the test's temporary directory.
[[nodiscard]] std::filesystem::path FreshDir(const std::string& Name);

// Summary written as Dir/Name.
std::filesystem::path WriteSummary(const Json& Summary, const std::filesystem::path& Dir,
                                   const std::string& Name);
