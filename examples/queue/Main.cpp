// queue: runs replications of an M/M/c queue and prints the mean wait in the queue, the
// mean number waiting and the servers' utilisation with 95% intervals, beside the exact
// values of queueing theory (Erlang C).

#include "Figures.h"
#include "Queue.h"

#include "persistence/Exceptions.h"
#include "random/Generator.h"

#include <CLI/CLI.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <vector>

namespace {

struct TOptions {
    TQueueParameters Queue;
    std::int32_t Replications = 10;
    double WarmUp = 1000.0;
    double Length = 20000.0;
    std::uint32_t Seed = 1;
    bool Csv = false;
};

// Mean and the half-width of its 95% interval (Student t) over the replications.
struct TInterval {
    double Mean;
    double HalfWidth;
};

TInterval Interval(const std::vector<double>& Values)
{
    const auto n = static_cast<double>(Values.size());
    double sum = 0.0;
    for (double v : Values)
        sum += v;
    const double mean = sum / n;
    double squares = 0.0;
    for (double v : Values)
        squares += (v - mean) * (v - mean);
    const boost::math::students_t t(n - 1.0);
    const double quantile = boost::math::quantile(boost::math::complement(t, 0.025));
    return {mean, quantile * std::sqrt(squares / (n - 1.0) / n)};
}

// One replication: a warm-up, then the run whose figures count.
TQueueFigures Replicate(const TQueueParameters& Parameters, double WarmUp, double Length)
{
    TQueueSimulation simulation(Parameters);
    TQueueObserver observer(simulation);
    simulation.MessageManager->DeliveryListener = &observer;
    simulation.Run(static_cast<tSimTime>(std::llround(WarmUp * UnitsPerTime)));
    observer.Restart();
    simulation.Run(static_cast<tSimTime>(std::llround(Length * UnitsPerTime)));
    return observer.Figures();
}

void Print(const TOptions& Options, const TQueueFigures& Exact,
           const std::vector<TQueueFigures>& Runs)
{
    struct TRow {
        const char* Name;
        const char* Label;
        double TQueueFigures::*Figure;
    };
    const TRow rows[] = {
        {"mean_wait", "mean wait in queue", &TQueueFigures::MeanWait},
        {"mean_waiting", "mean number waiting", &TQueueFigures::MeanWaiting},
        {"utilisation", "utilisation", &TQueueFigures::Utilisation},
    };
    const TQueueParameters& q = Options.Queue;
    if (Options.Csv) {
        std::printf("figure,mean,half_width,erlang_c\n");
    } else {
        std::printf("M/M/%d queue: arrival rate %g, service rate %g, utilisation %g\n", q.Servers,
                    q.ArrivalRate, q.ServiceRate, Exact.Utilisation);
        std::printf("%d replications of %g time units after a warm-up of %g, seed %u\n\n",
                    Options.Replications, Options.Length, Options.WarmUp, Options.Seed);
        std::printf("%-21s %-26s %s\n", "", "simulated (95% interval)", "Erlang C");
    }
    for (const TRow& row : rows) {
        std::vector<double> values;
        for (const TQueueFigures& run : Runs)
            values.push_back(run.*row.Figure);
        const TInterval interval = Interval(values);
        const double exact = Exact.*row.Figure;
        if (Options.Csv)
            std::printf("%s,%.10g,%.10g,%.10g\n", row.Name, interval.Mean, interval.HalfWidth,
                        exact);
        else
            std::printf("%-21s %9.5f +- %-12.5f %9.5f\n", row.Label, interval.Mean,
                        interval.HalfWidth, exact);
    }
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    CLI::App app("Runs replications of an M/M/c queue and compares the mean wait in the queue, "
                 "the mean number waiting and the utilisation with Erlang C.",
                 "queue");
    app.add_option("-c,--servers", options.Queue.Servers, "servers")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("-l,--arrival-rate", options.Queue.ArrivalRate, "customers per time unit")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("-m,--service-rate", options.Queue.ServiceRate,
                   "services per time unit and server")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("-r,--replications", options.Replications, "independent runs")
        ->check(CLI::Range(2, 100000))
        ->capture_default_str();
    app.add_option("--warm-up", options.WarmUp, "time units before the figures start")
        ->check(CLI::Range(0.0, 1e6))
        ->capture_default_str();
    app.add_option("--length", options.Length, "time units the figures cover")
        ->check(CLI::Range(1.0, 1e6))
        ->capture_default_str();
    app.add_option("--seed", options.Seed, "seed of the replications' seeds")
        ->capture_default_str();
    app.add_flag("--csv", options.Csv, "print figure,mean,half_width,erlang_c lines");
    app.footer("Example: queue --servers 2 --arrival-rate 1.4 --service-rate 1 --replications 10");
    try {
        app.parse(argc, argv);
        const TQueueParameters& q = options.Queue;
        if (q.ArrivalRate >= q.Servers * q.ServiceRate)
            throw CLI::ValidationError("--arrival-rate",
                                       "must be below servers x service rate, or the queue "
                                       "grows without end");
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : 2;
    }

    try {
        // Each replication gets two seeds of its own, all drawn from Seed before any run
        // (a run leaves the shared generator where its last draw left it).
        SetGlobalSeed(options.Seed);
        std::vector<TQueueParameters> replications(options.Replications, options.Queue);
        for (TQueueParameters& parameters : replications) {
            parameters.ArrivalSeed = RandomBelow(std::numeric_limits<std::int32_t>::max());
            parameters.ServiceSeed = RandomBelow(std::numeric_limits<std::int32_t>::max());
        }
        std::vector<TQueueFigures> runs;
        for (const TQueueParameters& parameters : replications)
            runs.push_back(Replicate(parameters, options.WarmUp, options.Length));
        Print(options, ErlangC(options.Queue), runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "queue: %s\n", e.what());
        return 1;
    }
    return 0;
}
