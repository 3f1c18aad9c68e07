// Saving and loading N messages with their return stacks, in a list, to and from memory:
// the object stream against Boost.Serialization's binary archive on a graph of the same
// shape (the same fields, shared managers and simulation written once and then referred
// to).  The figure is time per message; the ratios put the stream against Boost.

#include "Ratios.h"

#include "kernel/Persistent.h"
#include "kernel/Simulation.h"
#include "persistence/ObjectFile.h"

#include <benchmark/benchmark.h>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/array.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/unique_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <array>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Both graph builders take indexes modulo this count, so the two sides share managers in the same
// pattern.
constexpr int managerCount = 8;

// ---- the framework's graph ----------------------------------------------------------

struct tFrameworkGraph {
    // Declared first so that it is destroyed last, after messages. Agents and messages are given
    // its address, so a built graph has to stay where it is.
    tSimulation sim;
    // Raw pointers kept for indexing; the vector frees none of the managers.
    std::vector<tManager*> managers;
    tKVLList messages;

    explicit tFrameworkGraph(int n)
    {
        // The first agent has no parent and serves as parent to the other seven; each agent gets
        // one manager, with ids 100 to 107.
        auto* boss = new tAgent(0, nullptr, &sim);
        for (int k = 0; k < managerCount; ++k) {
            auto* agent = k == 0 ? boss : new tAgent(k, boss, &sim);
            managers.push_back(new tPlainManager(100 + k, "", agent));
        }
        // boostGraph repeats these formulas, so change both together. For k = 5 the message gets
        // Code 1006, Serial 6, Time 50000 and Param2 1, and goes from manager 5 to manager 6.
        for (int k = 0; k < n; ++k) {
            auto* msg = new tMessageForm(&sim);
            msg->Code = 1001 + k % 20;
            msg->Serial = k + 1;
            msg->Time = 10'000LL * k;
            msg->Param1 = k;
            msg->Param2 = k % 4;
            msg->Sender = managers[k % managerCount];
            msg->Addressee = managers[(k + 1) % managerCount];
            // Stack depth cycles through 1, 2 and 3. For k = 5 it is 3, holding managers 5, 6 and
            // 7.
            for (int d = 0; d <= k % 3; ++d)
                msg->ReturnStack->Push(managers[(k + d) % managerCount]);
            messages.LastIn(msg);
        }
    }
};

// ---- the same shape for Boost ---------------------------------------------------------

struct BSimulation {
    std::int32_t LastSerial = 0;
    std::int64_t Now = 0;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        // One function serves both directions: & writes to an output archive and reads from an
        // input archive, so the field order here is the byte order.
        ar& LastSerial& Now;
    }
};

struct BManager {
    std::int32_t Id = 0;
    // Boost tracks objects saved through pointers by address: the first pointer writes the object,
    // later ones a reference to it, and loading restores the sharing.
    BSimulation* Simulation = nullptr;
    std::string FileName;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& Id& Simulation& FileName;
    }
};

struct BStack {
    std::uint8_t Depth = 0;
    // All eight slots are archived whatever Depth says, unused ones as null pointers. boostGraph
    // fills at most three.
    std::array<BManager*, 8> Items{};
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& Depth& Items;
    }
};

struct BMessage {
    BManager* Sender = nullptr;
    BManager* Addressee = nullptr;
    // Allocated with the message, so boostGraph can push at once. Loading replaces this stack with
    // the one from the archive.
    std::unique_ptr<BStack> ReturnStack = std::make_unique<BStack>();
    std::int32_t Serial = 0;
    // boostGraph leaves FormName, Priority and AssistantId at their defaults, so they are the same
    // in each message it builds.
    std::string FormName = "A";
    BSimulation* Owner = nullptr;
    std::int64_t Time = -10000;
    float Priority = 5.0f;
    std::int32_t Code = 0;
    std::int32_t Param1 = 0;
    std::int32_t Param2 = 0;
    std::int32_t AssistantId = 0;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        ar& Sender& Addressee& ReturnStack& Serial& FormName& Owner& Time& Priority& Code& Param1&
            Param2& AssistantId;
    }
};

struct BGraph {
    std::unique_ptr<BSimulation> Simulation;
    std::vector<std::unique_ptr<BManager>> Managers;
    std::vector<std::unique_ptr<BMessage>> Messages;
    template <class A>
    void serialize(A& ar, unsigned)
    {
        // The owners come first, so when the messages are written their raw pointers to managers
        // and simulation cost just a reference. On loading, those pointers lead to the objects the
        // unique_ptrs own.
        ar& Simulation& Managers& Messages;
    }
};

BGraph boostGraph(int n)
{
    // Objects sit on the heap behind unique_ptrs, so the raw pointers between them stay valid when
    // the vectors grow and when the graph is returned.
    BGraph g;
    g.Simulation = std::make_unique<BSimulation>();
    for (int k = 0; k < managerCount; ++k) {
        g.Managers.push_back(std::make_unique<BManager>());
        g.Managers.back()->Id = 100 + k;
        g.Managers.back()->Simulation = g.Simulation.get();
    }
    for (int k = 0; k < n; ++k) {
        auto msg = std::make_unique<BMessage>();
        msg->Code = 1001 + k % 20;
        msg->Serial = k + 1;
        msg->Time = 10'000LL * k;
        msg->Param1 = k;
        msg->Param2 = k % 4;
        msg->Owner = g.Simulation.get();
        msg->Sender = g.Managers[k % managerCount].get();
        msg->Addressee = g.Managers[(k + 1) % managerCount].get();
        // Depth is both the next free slot and, after the loop, the number of entries: k = 5 fills
        // slots 0 to 2 and leaves Depth at 3.
        for (int d = 0; d <= k % 3; ++d)
            msg->ReturnStack->Items[msg->ReturnStack->Depth++] =
                g.Managers[(k + d) % managerCount].get();
        g.Messages.push_back(std::move(msg));
    }
    return g;
}

// Reads bytes in place.
class SpanBuf : public std::streambuf {
public:
    explicit SpanBuf(const std::string& bytes)
    {
        // setg takes non-const pointers, hence the cast. With no put area set, the buffer serves
        // for reading; the string must outlive it and stay unchanged.
        char* p = const_cast<char*>(bytes.data());
        setg(p, p, p + bytes.size());
    }
};

std::string boostBytes(const BGraph& g)
{
    std::stringbuf out(std::ios_base::out);
    {
        // The inner scope ends the archive before the buffer is read, so anything it does on
        // destruction is done by then. BM_BoostLoad has to pass the same no_header flag, or it
        // would look for a header that is not there.
        boost::archive::binary_oarchive ar(out, boost::archive::no_header);
        ar << g;
    }
    // Calling str on an rvalue lets the string be moved out instead of copied, which keeps a copy
    // of the whole archive out of the timing.
    return std::move(out).str();
}

// ---- benchmarks -----------------------------------------------------------------------

void BM_StreamSave(benchmark::State& state)
{
    // A filter can run either stream benchmark alone, so each registers the classes for itself.
    RegisterKernelClasses();
    const int n = int(state.range(0));
    tFrameworkGraph g(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveGraphBytes(&g.messages));
    state.SetItemsProcessed(state.iterations() * n);
    // Saves once more outside the timed loop to get the size. The managers and simulation are
    // spread over n, so they weigh more at 1000 messages than at 100000.
    state.counters["bytes/msg"] = double(SaveGraphBytes(&g.messages).size()) / n;
}

void BM_StreamLoad(benchmark::State& state)
{
    RegisterKernelClasses();
    const int n = int(state.range(0));
    const tFrameworkGraph g(n);
    // Built once before the loop, so that saving is not part of the load time.
    const std::string bytes = SaveGraphBytes(&g.messages);
    for (auto _ : state) {
        const tLoadedGraph graph = LoadGraphBytes(bytes); // and freed
        benchmark::DoNotOptimize(graph.Root);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_BoostSave(benchmark::State& state)
{
    const int n = int(state.range(0));
    const BGraph g = boostGraph(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(boostBytes(g));
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["bytes/msg"] = double(boostBytes(g).size()) / n;
}

void BM_BoostLoad(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::string bytes = boostBytes(boostGraph(n));
    for (auto _ : state) {
        SpanBuf in(bytes);
        // Declared inside the loop, so freeing the loaded graph is timed too, as in BM_StreamLoad.
        BGraph g;
        boost::archive::binary_iarchive ar(in, boost::archive::no_header);
        ar >> g;
        benchmark::DoNotOptimize(g.Messages.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The argument becomes part of the benchmark's name, as in BM_StreamSave/1000. The ratios below
// refer to these names, so a changed name or size must be changed there too.
BENCHMARK(BM_StreamSave)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostSave)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoostLoad)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

RENDOVA_RATIO("save 1000 messages, stream / Boost", "BM_StreamSave/1000", "BM_BoostSave/1000");
RENDOVA_RATIO("save 100000 messages, stream / Boost", "BM_StreamSave/100000",
              "BM_BoostSave/100000");
RENDOVA_RATIO("load 1000 messages, stream / Boost", "BM_StreamLoad/1000", "BM_BoostLoad/1000");
RENDOVA_RATIO("load 100000 messages, stream / Boost", "BM_StreamLoad/100000",
              "BM_BoostLoad/100000");
// The last two ratios set the stream against itself, to show whether the cost per message grows
// with the graph.
RENDOVA_RATIO("save per message, 100000 / 1000", "BM_StreamSave/100000", "BM_StreamSave/1000");
RENDOVA_RATIO("load per message, 100000 / 1000", "BM_StreamLoad/100000", "BM_StreamLoad/1000");

} // namespace
