/*
 * Keeps a stream plan for each thread and gives new generator objects their starting states from
 * it. UseStreams builds a plan, SetStreamPlan checks and installs it, and TakeStream consumes one
 * stream number per call under Mrg32k3a. tStreamScope puts the earlier plan back.
 */
#include "random/Streams.h"

#include "persistence/Exceptions.h"

#include <string>

namespace {

thread_local constinit tStreamPlan threadPlan{};

} // namespace

std::string_view StreamKindName(tStreamKind Kind) noexcept
{
    return Kind == tStreamKind::Mrg32k3a ? "mrg32k3a" : "standard";
}

std::optional<tStreamKind> StreamKindNamed(std::string_view Name) noexcept
{
    for (tStreamKind kind : {tStreamKind::Standard, tStreamKind::Mrg32k3a})
        if (Name == StreamKindName(kind))
            return kind;
    return std::nullopt;
}

tMrgState PackageSeedOf(std::uint32_t Global) noexcept
{
    // The product is computed in 64 bits, and even the largest Global stays below 2^64. Global 3
    // gives 3 x 2^32 = 12884901888 streams.
    return AdvanceStreams(MrgDefaultSeed, Global * MrgStreamsPerGlobalSeed);
}

const tStreamPlan& StreamPlan() noexcept
{
    return threadPlan;
}

void CheckStreamPlan(const tStreamPlan& Plan)
{
    if (Plan.Kind != tStreamKind::Standard && Plan.Kind != tStreamKind::Mrg32k3a)
        throw EKarvel(std::string(StreamKindText));
    if (!IsValidMrgState(Plan.PackageSeed))
        throw EKarvel(std::string(PackageSeedText));
    if (Plan.Substream >= MrgSubstreamCount)
        throw EKarvel(std::string(SubstreamRangeText));
}

void SetStreamPlan(const tStreamPlan& Plan)
{
    CheckStreamPlan(Plan);
    threadPlan = Plan;
}

void UseStreams(tStreamKind Kind, std::uint32_t Global, std::uint64_t Replication)
{
    // For Standard the plan keeps its defaults, and Global and Replication are ignored.
    tStreamPlan plan;
    plan.Kind = Kind;
    if (Kind == tStreamKind::Mrg32k3a) {
        plan.PackageSeed = PackageSeedOf(Global);
        plan.Substream = Replication;
    }
    SetStreamPlan(plan);
}

tStreamScope::tStreamScope(tStreamKind Kind, std::uint32_t Global, std::uint64_t Replication)
    : outer(threadPlan)
{
    UseStreams(Kind, Global, Replication);
}

tStreamScope::tStreamScope(const tStreamPlan& Plan) : outer(StreamPlan())
{
    SetStreamPlan(Plan);
}

tStreamScope::~tStreamScope()
{
    // Restores NextStream as well, so numbering goes on where the outer plan had stopped. No check
    // is needed for a plan that was already installed.
    threadPlan = outer;
}

std::optional<tMrg32k3a> TakeStream() noexcept
{
    tStreamPlan& plan = threadPlan;
    // Standard leaves NextStream untouched.
    if (plan.Kind == tStreamKind::Standard)
        return std::nullopt;
    const tMrgState start =
        AdvanceSubstreams(AdvanceStreams(plan.PackageSeed, plan.NextStream), plan.Substream);
    ++plan.NextStream; // wraps after 2^64 generators, back to stream 0
    return tMrg32k3a(start);
}
