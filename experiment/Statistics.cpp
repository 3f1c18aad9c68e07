#include "experiment/Statistics.h"

#include <cmath>
#include <stdexcept>

namespace {

// Continued fraction of the regularised incomplete beta function (modified Lentz).
double betaFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    constexpr double eps = 1e-15;
    auto awayFromZero = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / awayFromZero(1.0 - qab * x / qap);
    double h = d;
    // One term of the fraction: updates d and c and returns the factor for h.
    auto term = [&](double aa) {
        d = 1.0 / awayFromZero(1.0 + aa * d);
        c = awayFromZero(1.0 + aa / c);
        return d * c;
    };
    for (int m = 1; m <= 1000; ++m) {
        const double m2 = 2.0 * m;
        h *= term(m * (b - m) * x / ((qam + m2) * (a + m2)));
        const double step = term(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)));
        h *= step;
        if (std::fabs(step - 1.0) < eps)
            break;
    }
    return h;
}

// I_x(a, b), the regularised incomplete beta function.
double incompleteBeta(double a, double b, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

// P(T <= t) for Student's t with df degrees of freedom.
double studentCdf(double t, double df)
{
    const double tail = 0.5 * incompleteBeta(df / 2.0, 0.5, df / (df + t * t));
    return t >= 0.0 ? 1.0 - tail : tail;
}

} // namespace

double StudentQuantile(double P, double Df)
{
    if (!(P > 0.0 && P < 1.0) || !(Df >= 1.0))
        throw std::invalid_argument("StudentQuantile: needs 0 < p < 1 and df >= 1");
    if (P == 0.5)
        return 0.0;
    if (P < 0.5)
        return -StudentQuantile(1.0 - P, Df);
    double low = 0.0;
    double high = 1.0;
    while (studentCdf(high, Df) < P)
        high *= 2.0;
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        const double mid = 0.5 * (low + high);
        (studentCdf(mid, Df) < P ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

MeanInterval Summarize(const std::vector<double>& Values)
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
    result.HalfWidth = StudentQuantile(0.975, n - 1.0) * stdError;
    return result;
}
