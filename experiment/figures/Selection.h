#pragma once

#include "experiment/figures/Statistics.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Choosing the best of several points by their objective, with a guarantee: Kim and
// Nelson's fully sequential procedure KN for normal observations with common random
// numbers.  A first stage of n0 replications at every point gives the variances of the
// paired differences; then each stage adds one replication at every point still in, and a
// point falls once its mean trails another's by more than that pair's shrinking
// allowance.  When the best point's true mean is better than every other's by at least the
// indifference zone, it is selected with probability at least the confidence.

struct SelectionSettings {
    // In the objective's unit, > 0.
    double Indifference = 1.0;
    // The probability of a correct selection, from 1 / points to below 1.
    double Confidence = 0.95;
    bool Minimise = true;
    // n0, at least 2.
    std::int64_t FirstStage = 10;
    // The most replications at any point; a selection that needs more stops there with the
    // points still in.
    std::int64_t Most = 1000;
};

// A point out of the selection.
struct Elimination {
    std::size_t Point = 0;  // from 0
    std::int64_t Stage = 0; // the replications it had when it fell
    std::size_t By = 0;     // the point whose mean it trailed (from 0)
};

struct SelectionOutcome {
    SelectionSettings Settings;
    // The selected point (from 0); unset when the most replications were reached first.
    std::optional<std::size_t> Selected;
    // When the most replications were reached: the points still in.
    std::vector<std::size_t> Remaining;
    // In the order they fell (within a stage, by point).
    std::vector<Elimination> Eliminated;
    // Per point, the replications the procedure took there.
    std::vector<std::int64_t> Replications;
    // The procedure's constants: eta and h^2 = 2 eta (n0 - 1).
    double Eta = 0.0;
    double H2 = 0.0;
    // Chosen among points that stayed equal to the end (their paired differences never
    // varied): the first of them.
    bool Tie = false;

    [[nodiscard]] std::int64_t Spent() const noexcept;
};

// The procedure as a state: it is given each stage's objective values and says which points
// are still in.  Replication r of every point must have the same random numbers (common
// random numbers), and the values must be finite.
class SequentialSelection {
public:
    // Requires at least two points and Settings within their ranges (std::invalid_argument
    // otherwise).
    SequentialSelection(std::size_t Points, SelectionSettings Settings);

    // Adds one stage: the objective of the next replication at each point still in (Values
    // has one per point; those of points out are ignored).  Screens once the first stage is
    // complete.  Requires !Done().
    void Add(const std::vector<double>& Values);

    [[nodiscard]] bool Done() const noexcept { return done; }
    [[nodiscard]] bool In(std::size_t Point) const { return in.at(Point); }
    [[nodiscard]] std::size_t Left() const noexcept;
    // The replications taken so far at a point still in.
    [[nodiscard]] std::int64_t Stage() const noexcept { return stage; }
    // The last stage the procedure can need: n0 at first, then the stage at which every
    // allowance of the points still in has closed (capped by Settings.Most).
    [[nodiscard]] std::int64_t LastStage() const noexcept;
    [[nodiscard]] SelectionOutcome Outcome() const;

private:
    void screen();
    // The allowance of pair (I, L) at the current stage.
    [[nodiscard]] double allowance(std::size_t I, std::size_t L) const;

    std::size_t points;
    SelectionSettings settings;
    std::int64_t stage = 0;
    bool done = false;
    std::vector<bool> in;
    // Per point, the sum of its (signed for a maximum) values; the first stage's values.
    std::vector<double> sums;
    std::vector<std::vector<double>> first;
    // S^2 of each pair, row-major.
    std::vector<double> variance;
    SelectionOutcome outcome;
};

// The paired differences of every pair of points, each of Other minus Base replication by
// replication over the replications both have, with intervals whose family-wise confidence
// is Confidence by Bonferroni: each at 1 - (1 - Confidence) / pairs.
struct PairInterval {
    std::size_t Base = 0;  // from 0
    std::size_t Other = 0; // from 0, after Base
    MeanInterval Difference;
};
[[nodiscard]] std::vector<PairInterval> AllPairs(const std::vector<std::vector<double>>& Columns,
                                                 double Confidence = 0.95);

// The confidence of each interval of a Bonferroni family of Pairs at Confidence.
[[nodiscard]] double EachOfPairs(double Confidence, std::size_t Pairs) noexcept;
