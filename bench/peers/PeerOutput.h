#pragma once

// What every contender of the peers benchmark prints on its last line, for
// bench_peers to read:
//   "customers=N wait_mean=X half_width=H" for the M/M/3 queue (the mean wait in the queue
//   over the runs, and the half-width of its 95% interval), or
//   "events=N cpu_s=T" for the hold model (the events handled in the measured part, and
//   the CPU seconds it took).
// Each gets its sizes on the command line and seeds itself.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

// Mean of the per-run means and the half-width of its 95% interval (Student's t).
inline void PrintQueueResult(std::uint64_t Customers, const std::vector<double>& RunMeans)
{
    // t quantiles at 0.975 for 1 to 30 degrees of freedom, then the normal's.
    static const double t975[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306,
                                  2.262,  2.228, 2.201, 2.179, 2.160, 2.145, 2.131, 2.120,
                                  2.110,  2.101, 2.093, 2.086, 2.080, 2.074, 2.069, 2.064,
                                  2.060,  2.056, 2.052, 2.048, 2.045, 2.042};
    const std::size_t n = RunMeans.size();
    double sum = 0.0;
    for (double m : RunMeans)
        sum += m;
    const double mean = sum / double(n);
    double squares = 0.0;
    for (double m : RunMeans)
        squares += (m - mean) * (m - mean);
    const double t = n - 1 <= 30 ? t975[n - 2] : 1.960;
    const double half = n > 1 ? t * std::sqrt(squares / double(n - 1) / double(n)) : 0.0;
    std::printf("customers=%llu wait_mean=%.6f half_width=%.6f\n", (unsigned long long)Customers,
                mean, half);
}

// This process's CPU time in seconds.
inline double CpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

inline void PrintHoldResult(std::uint64_t Events, double Seconds)
{
    std::printf("events=%llu cpu_s=%.6f\n", (unsigned long long)Events, Seconds);
}
