// The same models in Rendova and in its peers, measured in one run, each process pinned to
// one core, the contenders taking turns round by round so that all see the same moments of
// a machine whose speed drifts.
//
// M/M/3 queue (arrival rate 2.4, service rate 1, about 10^6 customers after a warm-up of
// 1,000 time units): customers per CPU-second of the whole process, for the queue example
// through the experiment engine, the same model on the kernel directly, SystemC (threads
// waiting on times and events) and ns-3 (its default scheduler and a hand-written queue);
// each run's mean wait must lie within its 95% interval of the Erlang C value.  Targets:
// Rendova at least 1.5x SystemC and 3x ns-3.
//
// Hold model (N messages each held again whenever it comes back, N from 10 to 100,000):
// events per CPU-second of the kernel against every scheduler of ns-3.  Target: at least
// 1.5x ns-3's fastest at every N.
//
// Contenders whose programs were not built (no SystemC or ns-3 on the machine) are left
// out.  Usage: bench_peers [--rounds R] [--customers C] [--events E]; other arguments
// (those bench.sh passes to Google Benchmark binaries) are ignored.

#include <nlohmann/json.hpp>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int servers = 3;
constexpr double arrivalRate = 2.4;
constexpr double serviceRate = 1.0;
constexpr double warmUp = 1000.0;
constexpr int runsPerContender = 10; // replications or batches, for the interval

// Mean wait in the queue of M/M/c (Erlang C).
double erlangCWait(int C, double Lambda, double Mu)
{
    const double a = Lambda / Mu;
    const double rho = a / C;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < C; ++k) {
        term *= a / k;
        sum += term;
    }
    const double last = term * a / C / (1.0 - rho);
    const double waitProbability = last / (sum + last);
    return waitProbability / (C * Mu - Lambda);
}

struct Outcome {
    bool Ok = false;
    double CpuSeconds = 0.0;
    std::string Output;
};

// Runs Argv pinned to Core; its CPU time from the kernel's accounting of the child.
Outcome runPinned(const std::vector<std::string>& Argv, int Core)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(Core, &set);
        sched_setaffinity(0, sizeof set, &set);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& a : Argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    Outcome out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.Output.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return {};
    out.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.CpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                     double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    return out;
}

// The value of "key=" on the last line that has it.
std::optional<double> field(const std::string& Output, const std::string& Key)
{
    const auto at = Output.rfind(Key + "=");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(Output.c_str() + at + Key.size() + 1, nullptr);
}

double median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const std::size_t n = Values.size();
    return n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

struct QueueRun {
    double CustomersPerCpuSecond;
    double Wait;
    double HalfWidth;
};

class QueueContender {
public:
    QueueContender(std::string Name, fs::path Program, bool Example)
        : Name(std::move(Name)), program(std::move(Program)), example(Example)
    {
    }

    std::optional<QueueRun> Run(double Length, int Core, const fs::path& Work) const
    {
        const std::string length = std::to_string(Length);
        if (!example) {
            const Outcome o =
                runPinned({program.string(), std::to_string(servers), std::to_string(arrivalRate),
                           std::to_string(serviceRate), std::to_string(runsPerContender), length,
                           std::to_string(warmUp)},
                          Core);
            const auto customers = field(o.Output, "customers");
            if (!o.Ok || !customers)
                return std::nullopt;
            return QueueRun{*customers / o.CpuSeconds, *field(o.Output, "wait_mean"),
                            *field(o.Output, "half_width")};
        }
        const fs::path json = Work / "example.json";
        const Outcome o = runPinned(
            {program.string(), "--replications", std::to_string(runsPerContender), "--length",
             length, "--warm-up", std::to_string(warmUp), "--jobs", "1", "--set",
             "queue.servers=" + std::to_string(servers), "--set",
             "queue.arrival_rate=" + std::to_string(arrivalRate), "--json", json.string()},
            Core);
        if (!o.Ok)
            return std::nullopt;
        std::ifstream in(json);
        const nlohmann::json summary = nlohmann::json::parse(in, nullptr, false);
        try {
            const auto& across = summary.at("across");
            const auto& wait = across.at("wait_mean");
            const double served = across.at("served").at("mean").get<double>() * runsPerContender;
            const double low = wait.at("ci95_low").get<double>();
            const double high = wait.at("ci95_high").get<double>();
            return QueueRun{served / o.CpuSeconds, wait.at("mean").get<double>(), (high - low) / 2};
        } catch (const nlohmann::json::exception&) {
            return std::nullopt;
        }
    }

    std::string Name;

private:
    fs::path program;
    bool example;
};

int pinnedCore()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int last = 0;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set))
            last = c;
    return last;
}

void printRatio(const char* Label, const std::vector<double>& Ratios, double Target)
{
    if (Ratios.empty())
        return;
    std::printf("%s: %.2fx (rounds %.2f to %.2f; target >= %.1f) %s\n", Label, median(Ratios),
                *std::min_element(Ratios.begin(), Ratios.end()),
                *std::max_element(Ratios.begin(), Ratios.end()), Target,
                median(Ratios) >= Target ? "met" : "NOT MET");
}

bool queueBenchmark(const fs::path& Bin, int Rounds, double Customers, int Core)
{
    std::vector<QueueContender> contenders;
    const auto add = [&](const char* Name, const char* Program, bool Example) {
        if (fs::exists(Bin / Program))
            contenders.emplace_back(Name, Bin / Program, Example);
        else
            std::printf("(%s left out: %s was not built)\n", Name, Program);
    };
    add("Rendova, queue example", "peer_rendova_example", true);
    add("Rendova, kernel directly", "peer_rendova_kernel", false);
    add("SystemC", "peer_systemc", false);
    add("ns-3", "peer_ns3", false);
    const double length = Customers / arrivalRate / runsPerContender;
    const double expected = erlangCWait(servers, arrivalRate, serviceRate);
    const fs::path work = fs::temp_directory_path() / ("rendova-peers-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::map<std::string, std::vector<QueueRun>> runs;
    bool ok = true;
    for (int round = 0; round < Rounds; ++round)
        for (const QueueContender& c : contenders) {
            const auto run = c.Run(length, Core, work);
            if (!run) {
                std::printf("%s failed\n", c.Name.c_str());
                ok = false;
                continue;
            }
            runs[c.Name].push_back(*run);
        }
    fs::remove_all(work);
    std::printf("\nM/M/%d queue, arrival rate %.1f, service rate %.1f, %.0f customers after a "
                "warm-up of %.0f, %d rounds on core %d; Erlang C mean wait %.5f\n",
                servers, arrivalRate, serviceRate, Customers, warmUp, Rounds, Core, expected);
    std::printf("%-28s %16s %12s  %s\n", "contender", "customers/CPU-s", "mean wait",
                "Erlang C inside the 95% interval");
    for (const QueueContender& c : contenders) {
        const auto& r = runs[c.Name];
        if (r.empty())
            continue;
        std::vector<double> rates;
        int inside = 0;
        for (const QueueRun& q : r) {
            rates.push_back(q.CustomersPerCpuSecond);
            inside += std::fabs(q.Wait - expected) <= q.HalfWidth;
        }
        std::printf("%-28s %15.3fM %12.5f  %d of %zu rounds\n", c.Name.c_str(), median(rates) / 1e6,
                    r.back().Wait, inside, r.size());
    }
    // Round by round, so that each ratio compares runs made moments apart.
    const auto ratios = [&](const std::string& A, const std::string& B) {
        std::vector<double> v;
        const auto& a = runs[A];
        const auto& b = runs[B];
        for (std::size_t k = 0; k < std::min(a.size(), b.size()); ++k)
            v.push_back(a[k].CustomersPerCpuSecond / b[k].CustomersPerCpuSecond);
        return v;
    };
    for (const char* ours : {"Rendova, queue example", "Rendova, kernel directly"}) {
        printRatio((std::string(ours) + " / SystemC").c_str(), ratios(ours, "SystemC"), 1.5);
        printRatio((std::string(ours) + " / ns-3").c_str(), ratios(ours, "ns-3"), 3.0);
    }
    return ok;
}

bool holdBenchmark(const fs::path& Bin, int Rounds, double Events, int Core)
{
    const fs::path ours = Bin / "peer_rendova_hold";
    const fs::path theirs = Bin / "peer_ns3_hold";
    if (!fs::exists(ours) || !fs::exists(theirs)) {
        std::printf("\n(hold model left out: peer_rendova_hold or peer_ns3_hold was not built)\n");
        return true;
    }
    const std::vector<std::string> schedulers{"ns3::MapScheduler", "ns3::HeapScheduler",
                                              "ns3::CalendarScheduler",
                                              "ns3::PriorityQueueScheduler", "ns3::ListScheduler"};
    const std::string events = std::to_string(std::llround(Events));
    bool ok = true;
    std::printf("\nHold model, %s events a run, %d rounds on core %d: million events per "
                "CPU-second\n",
                events.c_str(), Rounds, Core);
    std::printf("%8s %10s", "N", "Rendova");
    for (const std::string& s : schedulers)
        std::printf(" %14s", s.substr(5).c_str());
    std::printf(" %10s\n", "ratio");
    bool met = true;
    for (int n : {10, 100, 1000, 10000, 100000}) {
        std::map<std::string, std::vector<double>> rates;
        std::vector<double> ratios;
        for (int round = 0; round < Rounds; ++round) {
            const auto rate = [&](const std::vector<std::string>& Argv) -> std::optional<double> {
                const Outcome o = runPinned(Argv, Core);
                const auto count = field(o.Output, "events");
                const auto seconds = field(o.Output, "cpu_s");
                if (!o.Ok || !count || !seconds || *seconds <= 0.0) {
                    ok = false;
                    return std::nullopt;
                }
                return *count / *seconds;
            };
            const auto kernel = rate({ours.string(), std::to_string(n), events});
            double best = 0.0;
            for (const std::string& s : schedulers) {
                // A list is linear in N: beyond 1,000 it is out of the race.
                if (s == "ns3::ListScheduler" && n > 1000)
                    continue;
                if (const auto r = rate({theirs.string(), s, std::to_string(n), events})) {
                    rates[s].push_back(*r);
                    best = std::max(best, *r);
                }
            }
            if (kernel) {
                rates["Rendova"].push_back(*kernel);
                if (best > 0.0)
                    ratios.push_back(*kernel / best);
            }
        }
        const auto show = [&](const std::string& Key, int Width) {
            const auto& v = rates[Key];
            if (v.empty())
                std::printf(" %*s", Width, "-");
            else
                std::printf(" %*.2f", Width, median(v) / 1e6);
        };
        std::printf("%8d", n);
        show("Rendova", 10);
        for (const std::string& s : schedulers)
            show(s, 14);
        const double ratio = ratios.empty() ? 0.0 : median(ratios);
        met = met && ratio >= 1.5;
        std::printf(" %9.2fx\n", ratio);
    }
    std::printf("Hold model, Rendova / ns-3's fastest scheduler at every N (round by round): %s "
                "(target >= 1.5 at every N)\n",
                met ? "met" : "NOT MET");
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double customers = 1e6;
    double events = 3e6;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds")
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--customers")
            customers = std::atof(argv[++i]);
        else if (a == "--events")
            events = std::atof(argv[++i]);
    }
    setenv("SC_COPYRIGHT_MESSAGE", "DISABLE", 1); // SystemC's banner on every start
    const fs::path bin = fs::canonical("/proc/self/exe").parent_path();
    const int core = pinnedCore();
    bool ok = queueBenchmark(bin, rounds, customers, core);
    ok = holdBenchmark(bin, std::max(1, (rounds + 1) / 2), events, core) && ok;
    return ok ? 0 : 1;
}
