#pragma once

#include <vector>

// A sum of doubles kept exactly, whatever the order of its terms: as partial sums that do
// not overlap (Shewchuk's expansions, as Python's math.fsum keeps them), so that the same
// terms in any order, or split into parts summed apart and then joined, give the same
// value to the last bit.  Adding a term costs a pass over the partials, of which there are
// seldom more than a few.  Terms and sums must stay finite.
class ExactSum {
public:
    ExactSum() = default;

    void Add(double Term);
    // Adds every term of Other.
    void Add(const ExactSum& Other);
    // Adds A × B exactly (its rounded product and the rounding's error, by a fused
    // multiply-add), as long as the error is not below the smallest normal double.
    void AddProduct(double A, double B);

    // The sum rounded once to the nearest double, a half to the even one.
    [[nodiscard]] double Value() const;
    // The sum as a few doubles whose exact sum it is, each the rounded value of what the
    // ones before it leave: the same for the same sum, however it was added up.  Empty for 0.
    [[nodiscard]] std::vector<double> Parts() const;
    // The exact sum of Parts (any doubles).
    [[nodiscard]] static ExactSum Of(const std::vector<double>& Parts);

    // The partial sums, in increasing magnitude.
    [[nodiscard]] const std::vector<double>& Partials() const noexcept { return partials; }

private:
    std::vector<double> partials;
};
