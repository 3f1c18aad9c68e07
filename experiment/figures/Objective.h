#pragma once

#include "experiment/figures/Records.h"
#include "experiment/model/Question.h"
#include "experiment/model/Scenario.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The objective of an experiment, compiled once: an expression over the summary's figures
// (the metrics of experiment/figures/Records.h, "pit_wait_mean_s") and the scenario's
// numeric parameters ("pits.count"), parsed and evaluated by muParser (its operators and
// functions: + - * / ^, min, max, abs, sqrt, exp, ln, if-then-else as a ? b : c, ...).  Its
// value in a replication is the expression of that replication's figures at its point's
// parameters; a point's objective is the mean of these.

class Objective {
public:
    // Raises QuestionError for an expression muParser refuses and for a name that is
    // neither a figure of Metrics nor a numeric parameter of Parameters.
    Objective(ObjectiveSpec Spec, const std::vector<Metric>& Metrics,
              const std::vector<Parameter>& Parameters);
    ~Objective();
    Objective(const Objective&) = delete;
    Objective& operator=(const Objective&) = delete;

    // The value in the replication of record R at a point of Values; NaN when a figure it
    // uses has no value there.  Safe to call from several threads.
    [[nodiscard]] double Evaluate(const Record& R, const Scenario& Values) const;

    [[nodiscard]] const ObjectiveSpec& Spec() const noexcept { return spec; }
    [[nodiscard]] bool Minimise() const noexcept { return spec.Goal == Direction::Minimise; }
    // "Daily cost" (or "Objective"), and with its unit: "Daily cost (EUR)".
    [[nodiscard]] std::string Caption() const;
    // "minimise 20 * pit_wait_mean_s * arrivals + 50000 * pits.count".
    [[nodiscard]] std::string Text() const;
    // The names it uses, in the order of their first use.
    [[nodiscard]] const std::vector<std::string>& Names() const noexcept { return names; }

private:
    struct Parser;
    ObjectiveSpec spec;
    std::vector<std::string> names;
    // Per name: the metric's Get, or the parameter's index.
    std::vector<std::function<double(const Record&)>> metricOf;
    std::vector<std::size_t> parameterOf;
    std::unique_ptr<Parser> parser;
    mutable std::mutex evaluating;
};

// The objective's key in the JSON's per-replication records and the summary CSV.
inline constexpr const char* ObjectiveKey = "objective";

// The number of decimals that shows values near Typical to about four significant digits
// (0 to 6).
[[nodiscard]] int DecimalsFor(double Typical) noexcept;
