/*
 * Runs a sequential contest between points, fed one row of values per stage through Add, and
 * builds Bonferroni intervals for paired differences. The constructor fixes the constants. Add
 * then accumulates signed sums, computes the pair variances once when the first stage completes,
 * and from then on ends each stage with screen. There allowance and LastStage decide which points
 * fall and when the contest closes, after which Add refuses further values. AllPairs and
 * EachOfPairs hold no state and work apart from the class.
 */
#include "experiment/figures/Selection.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

std::int64_t SelectionOutcome::Spent() const noexcept
{
    std::int64_t total = 0;
    for (std::int64_t n : Replications)
        total += n;
    return total;
}

SequentialSelection::SequentialSelection(std::size_t Points, SelectionSettings Settings)
    : points(Points), settings(Settings), in(Points, true), sums(Points, 0.0), first(Points),
      variance(Points * Points, 0.0)
{
    if (points < 2)
        throw std::invalid_argument("a selection needs at least two points");
    // Negated comparisons also reject NaN, which would pass a plain "<= 0" test.
    if (!(settings.Indifference > 0.0) || !std::isfinite(settings.Indifference))
        throw std::invalid_argument("the indifference zone must be a number above 0");
    // Above 1 / points, 2 alpha / (points - 1) stays below 1, so Eta comes out positive.
    if (!(settings.Confidence > 1.0 / static_cast<double>(points)) || !(settings.Confidence < 1.0))
        throw std::invalid_argument("the confidence must lie above 1 / points and below 1");
    if (settings.FirstStage < 2 || settings.Most < settings.FirstStage)
        throw std::invalid_argument("the first stage needs 2 replications or more, and at most "
                                    "the most replications");
    const double alpha = 1.0 - settings.Confidence;
    const auto n0 = static_cast<double>(settings.FirstStage);
    outcome.Settings = settings;
    // With 2 points, confidence 0.95 and a first stage of 10, this is 0.5 * (0.1^(-2/9) - 1),
    // about 0.334, and H2 is about 6.01.
    outcome.Eta =
        0.5 * (std::pow(2.0 * alpha / static_cast<double>(points - 1), -2.0 / (n0 - 1.0)) - 1.0);
    outcome.H2 = 2.0 * outcome.Eta * (n0 - 1.0);
    outcome.Replications.assign(points, 0);
}

std::size_t SequentialSelection::Left() const noexcept
{
    return static_cast<std::size_t>(std::count(in.begin(), in.end(), true));
}

void SequentialSelection::Add(const std::vector<double>& Values)
{
    if (done)
        throw std::logic_error("the selection is over");
    if (Values.size() != points)
        throw std::invalid_argument("one value per point");
    ++stage;
    for (std::size_t p = 0; p < points; ++p) {
        if (!in[p])
            continue;
        if (!std::isfinite(Values[p]))
            throw std::invalid_argument("a value that is not a number");
        // Negating when minimising lets all later code treat the larger sum as the better one.
        const double v = settings.Minimise ? -Values[p] : Values[p];
        sums[p] += v;
        if (stage <= settings.FirstStage)
            first[p].push_back(v);
        // A fallen point is skipped above, so its count stays at the stage where it fell.
        outcome.Replications[p] = stage;
    }
    if (stage < settings.FirstStage)
        return;
    // No screening has happened yet, so every point still has its full first stage and the sums
    // hold exactly those values.
    if (stage == settings.FirstStage) {
        const auto n0 = static_cast<double>(settings.FirstStage);
        for (std::size_t i = 0; i < points; ++i)
            for (std::size_t l = 0; l < points; ++l) {
                if (i == l)
                    continue;
                const double mean = (sums[i] - sums[l]) / n0;
                double squares = 0.0;
                for (std::size_t j = 0; j < first[i].size(); ++j) {
                    const double d = first[i][j] - first[l][j] - mean;
                    squares += d * d;
                }
                variance[i * points + l] = squares / (n0 - 1.0);
            }
    }
    screen();
}

double SequentialSelection::allowance(std::size_t I, std::size_t L) const
{
    const double delta = settings.Indifference;
    const auto r = static_cast<double>(stage);
    // Shrinks to zero as stages pass: with Indifference 1 and H2 times the variance 24, it is 0.7
    // at stage 10 and 0 from stage 24 on.
    return std::max(0.0, delta / (2.0 * r) *
                             (outcome.H2 * variance[I * points + L] / (delta * delta) - r));
}

void SequentialSelection::screen()
{
    // Rivals come from this copy, so a point that falls in this pass still counts against the
    // others and the result does not depend on their order.
    const std::vector<bool> before = in;
    const auto r = static_cast<double>(stage);
    for (std::size_t i = 0; i < points; ++i) {
        if (!before[i])
            continue;
        double worst = 0.0;
        std::size_t by = i;
        for (std::size_t l = 0; l < points; ++l) {
            if (l == i || !before[l])
                continue;
            const double gap = sums[l] / r - allowance(i, l) - sums[i] / r;
            // Strictly above zero, so equal means eliminate nobody and the point with the highest
            // sum always survives. By ends as the rival with the widest gap, the lowest index on a
            // tie.
            if (gap > worst) {
                worst = gap;
                by = l;
            }
        }
        if (by != i) {
            in[i] = false;
            outcome.Eliminated.push_back({i, stage, by});
        }
    }
    if (Left() == 1) {
        done = true;
        outcome.Selected =
            static_cast<std::size_t>(std::find(in.begin(), in.end(), true) - in.begin());
        return;
    }
    if (stage >= LastStage()) {
        done = true;
        std::vector<std::size_t> left;
        for (std::size_t p = 0; p < points; ++p)
            if (in[p])
                left.push_back(p);
        // Below Most, reaching LastStage already means all allowances are zero. At the cap they
        // may still be open, so each point is checked against the first one left.
        if (stage < settings.Most || std::all_of(left.begin(), left.end(), [&](std::size_t p) {
                return allowance(p, left.front()) == 0.0 && allowance(left.front(), p) == 0.0;
            })) {
            // Every allowance has closed and the points left are equal: the first of them.
            outcome.Selected = left.front();
            outcome.Tie = true;
        } else {
            outcome.Remaining = std::move(left);
        }
    }
}

std::int64_t SequentialSelection::LastStage() const noexcept
{
    if (stage < settings.FirstStage)
        return settings.FirstStage;
    const double delta = settings.Indifference;
    double most = 0.0;
    for (std::size_t i = 0; i < points; ++i)
        for (std::size_t l = 0; l < points; ++l)
            if (i != l && in[i] && in[l])
                most = std::max(
                    most, std::floor(outcome.H2 * variance[i * points + l] / (delta * delta)));
    const double last = std::max(most + 1.0, static_cast<double>(settings.FirstStage));
    // Compared as doubles before the cast, so a huge ratio yields Most instead of overflowing the
    // integer.
    return last >= static_cast<double>(settings.Most) ? settings.Most
                                                      : static_cast<std::int64_t>(last);
}

SelectionOutcome SequentialSelection::Outcome() const
{
    return outcome;
}

double EachOfPairs(double Confidence, std::size_t Pairs) noexcept
{
    // Splits the permitted error evenly: 6 pairs at 0.95 give 1 - 0.05 / 6, about 0.9917 each.
    // Zero pairs would divide by zero, so Confidence is returned unchanged.
    return Pairs == 0 ? Confidence : 1.0 - (1.0 - Confidence) / static_cast<double>(Pairs);
}

std::vector<PairInterval> AllPairs(const std::vector<std::vector<double>>& Columns,
                                   double Confidence)
{
    const std::size_t k = Columns.size();
    const double each = EachOfPairs(Confidence, k * (k - 1) / 2);
    std::vector<PairInterval> pairs;
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = a + 1; b < k; ++b)
            pairs.push_back({a, b, PairedDifference(Columns[a], Columns[b], each)});
    return pairs;
}
