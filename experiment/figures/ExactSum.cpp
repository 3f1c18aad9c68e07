#include "experiment/figures/ExactSum.h"

#include <cmath>

void ExactSum::Add(double Term)
{
    // Each partial in turn takes the term's part that overlaps it; what it cannot hold goes
    // on as the new term (two-sum), and the last one left is the largest partial.
    if (Term == 0.0)
        return;
    double x = Term;
    std::size_t kept = 0;
    for (double y : partials) {
        if (std::fabs(x) < std::fabs(y))
            std::swap(x, y);
        const double high = x + y;
        const double low = y - (high - x);
        if (low != 0.0)
            partials[kept++] = low;
        x = high;
    }
    partials.resize(kept);
    partials.push_back(x);
}

void ExactSum::Add(const ExactSum& Other)
{
    for (double p : Other.partials)
        Add(p);
}

void ExactSum::AddProduct(double A, double B)
{
    const double product = A * B;
    Add(product);
    Add(std::fma(A, B, -product));
}

double ExactSum::Value() const
{
    // From the largest partial down until a rounding is lost; then the half-way case
    // rounded by the sign of what lies below it.
    if (partials.empty())
        return 0.0;
    std::size_t n = partials.size();
    double high = partials[--n];
    double low = 0.0;
    while (n > 0) {
        const double x = high;
        const double y = partials[--n];
        high = x + y;
        low = y - (high - x);
        if (low != 0.0)
            break;
    }
    if (n > 0 && ((low < 0.0 && partials[n - 1] < 0.0) || (low > 0.0 && partials[n - 1] > 0.0))) {
        const double y = low * 2.0;
        const double x = high + y;
        if (y == x - high)
            high = x;
    }
    return high;
}

std::vector<double> ExactSum::Parts() const
{
    std::vector<double> parts;
    ExactSum rest = *this;
    for (double v = rest.Value(); v != 0.0; v = rest.Value()) {
        parts.push_back(v);
        rest.Add(-v);
    }
    return parts;
}

ExactSum ExactSum::Of(const std::vector<double>& Parts)
{
    ExactSum sum;
    for (double p : Parts)
        sum.Add(p);
    return sum;
}
