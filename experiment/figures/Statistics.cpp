#include "experiment/figures/Statistics.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

double StudentQuantile(double P, double Df)
{
    if (!(P > 0.0 && P < 1.0) || !(Df >= 1.0))
        throw std::invalid_argument("StudentQuantile: needs 0 < p < 1 and df >= 1");
    return boost::math::quantile(boost::math::students_t_distribution<double>(Df), P);
}

MeanInterval Summarize(const std::vector<double>& Values, double Confidence)
{
    MeanInterval result;
    double sum = 0.0;
    for (double v : Values)
        if (std::isfinite(v)) {
            ++result.Count;
            sum += v;
        }
    if (result.Count == 0)
        return result;
    const double n = static_cast<double>(result.Count);
    result.Mean = sum / n;
    if (result.Count < 2)
        return result;
    double squares = 0.0;
    for (double v : Values)
        if (std::isfinite(v))
            squares += (v - result.Mean) * (v - result.Mean);
    const double stdError = std::sqrt(squares / (n - 1.0) / n);
    // 0.975 written out, so that the 95% interval is the one it always was to the last bit.
    const double p = Confidence == 0.95 ? 0.975 : 0.5 + Confidence / 2.0;
    result.HalfWidth = StudentQuantile(p, n - 1.0) * stdError;
    return result;
}

MeanInterval PairedDifference(const std::vector<double>& Base, const std::vector<double>& Other,
                              double Confidence)
{
    std::vector<double> differences;
    const std::size_t n = std::min(Base.size(), Other.size());
    differences.reserve(n);
    for (std::size_t r = 0; r < n; ++r)
        if (std::isfinite(Base[r]) && std::isfinite(Other[r]))
            differences.push_back(Other[r] - Base[r]);
    return Summarize(differences, Confidence);
}
