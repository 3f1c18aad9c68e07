/*
 * Writes generator objects to a tKVLStream and rebuilds them, in separate formats. The stream
 * constructors and Store carry a generator's start seed, and for tDiscrete its tables. StoreState
 * and LoadState carry the running seed and the distribution's parameters; a distribution calls
 * tRndm's version first, then handles its own fields in one fixed order. The load side tests what
 * it read and throws EKarvel on values outside the accepted ranges. StoreStream and LoadStream
 * move a generator's own MRG32k3a state independently of the rest, and RegisterRandomClasses
 * enters the classes in the class register.
 */
#include "random/Distributions.h"

#include "persistence/DynArray.h"
#include "persistence/ObjectStream.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view DiscreteHeapOverflowText = "Discrete.Load: Heap overflow";

} // namespace

tRndm::tRndm(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(StartSeed);
    // The running seed is not in this format, so a rebuilt generator starts again from its start
    // seed. StoreState is what keeps the position reached.
    Seed = StartSeed;
}

void tRndm::Store(tKVLStream& Stream) const
{
    tDummy::Store(Stream);
    Stream.Save(StartSeed);
}

tDiscrete::tDiscrete(tKVLStream& Stream) : tRndm(Stream)
{
    try {
        // Same order as Store: CumProb, then Values. A nil result for either one is refused, so
        // this constructor needs both tables.
        CumProb = static_cast<double*>(Stream.LoadArray());
        Values = static_cast<double*>(Stream.LoadArray());
        if (!CumProb || !Values)
            throw EKarvel(std::string(DiscreteHeapOverflowText));
    } catch (...) {
        // The destructor does not run for an object whose constructor failed.
        DynFree(CumProb);
        DynFree(Values);
        // Rethrows the exception unchanged, whether it came from LoadArray or from the refusal
        // above.
        throw;
    }
}

void tDiscrete::Store(tKVLStream& Stream) const
{
    tRndm::Store(Stream);
    Stream.SaveArray(CumProb);
    Stream.SaveArray(Values);
}

// ---- run state ----------------------------------------------------------------------

namespace {

// Joins the two parts into messages such as "Erlang.LoadState : Mean <= 0".
[[noreturn]] void refuseState(const char* Distribution, const char* Condition)
{
    throw EKarvel(std::string(Distribution) + ".LoadState : " + Condition);
}

// The comma fold runs from left to right, so the argument order at the call is the order in the
// stream. Reordering the arguments changes the saved format.
template <class... T>
void saveAll(tKVLStream& Stream, const T&... Values)
{
    (Stream.Save(Values), ...);
}

// Needs the fields in the order given to saveAll. They are overwritten before the caller tests
// them, so after a refusal the object already holds the values just read.
template <class... T>
void loadAll(tKVLStream& Stream, T&... Values)
{
    (Stream.Load(Values), ...);
}

// The checks a gamma block read back must pass for GammaVariate to end.
void checkGammaBlock(const char* Distribution, std::int32_t IntShape, double FracShape, double ExpA,
                     double ExpB)
{
    if (IntShape < 0 || IntShape > MaxPhases)
        refuseState(Distribution, "integer shape outside 0 to 500");
    // The range is tested in negated form because comparisons with NaN are false: NaN fails here
    // just as 1.0 does. A non-finite ExpA or ExpB is reported with the same text.
    if (!(FracShape >= 0.0 && FracShape < 1.0) || !std::isfinite(ExpA) || !std::isfinite(ExpB))
        refuseState(Distribution, "fractional shape outside [0, 1)");
}

// A table read back as a vector of doubles; empty for nil.
std::vector<double> loadTable(tKVLStream& Stream, const char* Distribution)
{
    void* p = Stream.LoadArray();
    if (!p)
        return {};
    // The entry size is tested before the bytes are copied as doubles. The array is freed first
    // because refuseState throws and nothing else here would release it.
    if (DynDim2(p) != sizeof(double)) {
        DynFree(p);
        refuseState(Distribution, "table entries are not doubles");
    }
    // DynDim1 gives the number of entries: with 8-byte doubles, a table of 3 entries copies 24
    // bytes. The vector then owns its copy, so the array can be freed.
    std::vector<double> table(DynDim1(p));
    std::memcpy(table.data(), p, table.size() * sizeof(double));
    DynFree(p);
    return table;
}

} // namespace

void tRndm::StoreState(tKVLStream& Stream) const
{
    // Seed is the running value; StartSeed is left to Store.
    Stream.Save(Seed);
}

void tRndm::LoadState(tKVLStream& Stream)
{
    Stream.Load(Seed);
}

void tRndm::StoreStream(tKVLStream& Stream) const
{
    Stream.Save(OwnStream.has_value());
    if (OwnStream)
        for (std::uint32_t word : OwnStream->State())
            Stream.Save(word);
}

void tRndm::LoadStream(tKVLStream& Stream)
{
    // Read as a byte rather than a bool so that a value other than 0 or 1 can be recognised and
    // refused.
    std::uint8_t own;
    Stream.Load(own);
    if (own > 1)
        throw EKarvel(std::string(StreamFlagText));
    // Drops a stream the object may already have, so that it ends up without one, like the object
    // that was saved.
    if (own == 0) {
        OwnStream.reset();
        return;
    }
    // The words go into a local state first. If the state is refused, OwnStream still has its
    // earlier value.
    tMrgState state;
    for (std::uint32_t& word : state)
        Stream.Load(word);
    if (!IsValidMrgState(state))
        throw EKarvel(std::string(StreamStateText));
    OwnStream.emplace(state);
}

void tExponential::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, NegMean);
}

void tExponential::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, NegMean);
    // The field holds the mean negated, so an accepted value is below zero. Zero and NaN are both
    // refused.
    if (!(NegMean < 0.0))
        refuseState("Exponential", "Mean <= 0");
}

void tUniform::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, Low, Width);
}

void tUniform::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, Low, Width);
    // A width of 0 passes. NaN is caught by the finite tests, so the plain comparison is enough
    // for Width.
    if (!std::isfinite(Low) || !std::isfinite(Width) || Width < 0.0)
        refuseState("Uniform", "bounds not finite or High < Low");
}

void tBinomial::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, Trials, Probability);
}

void tBinomial::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, Trials, Probability);
    if (Trials < 0)
        refuseState("Binomial", "Trials < 0");
    // Both ends are accepted, and the negated form also refuses NaN.
    if (!(Probability >= 0.0 && Probability <= 1.0))
        refuseState("Binomial", "Probability outside [0, 1]");
}

void tErlang::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, Phases, Factor);
}

void tErlang::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, Phases, Factor);
    // At least one phase is required, whereas checkGammaBlock lets an integer shape of 0 pass.
    if (Phases < 1 || Phases > MaxPhases)
        refuseState("Erlang", "Phases outside 1 to 500");
    if (!(Factor < 0.0))
        refuseState("Erlang", "Mean <= 0");
}

void tPoisson::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, Threshold);
}

void tPoisson::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, Threshold);
    // Exactly 1 passes; 0 and NaN do not.
    if (!(Threshold > 0.0 && Threshold <= 1.0))
        refuseState("Poisson", "Threshold outside (0, 1]");
}

void tNormal::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, Mean, Sigma);
}

void tNormal::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, Mean, Sigma);
    // A Sigma of 0 is accepted.
    if (!std::isfinite(Mean) || !std::isfinite(Sigma) || Sigma < 0.0)
        refuseState("Normal", "Mean or Sigma not finite, or Sigma < 0");
}

void tBeta::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    saveAll(Stream, IntShape1, FracShape1, ExpA1, ExpB1, IntShape2, FracShape2, ExpA2, ExpB2, Shift,
            Scale);
}

void tBeta::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, IntShape1, FracShape1, ExpA1, ExpB1, IntShape2, FracShape2, ExpA2, ExpB2, Shift,
            Scale);
    // Both shape blocks pass through the same test with the same name, so the message does not
    // tell which of them failed.
    checkGammaBlock("Beta", IntShape1, FracShape1, ExpA1, ExpB1);
    checkGammaBlock("Beta", IntShape2, FracShape2, ExpA2, ExpB2);
    if (!std::isfinite(Shift) || !std::isfinite(Scale) || Scale < 0.0)
        refuseState("Beta", "bounds not finite or High < Low");
}

void tGama::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    // IntShape and FracShape come last here, unlike in tBeta, where they lead each block.
    // LoadState repeats this order.
    saveAll(Stream, ExpA, ExpB, Scale, MinValue, MaxValue, IntShape, FracShape);
}

void tGama::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    loadAll(Stream, ExpA, ExpB, Scale, MinValue, MaxValue, IntShape, FracShape);
    checkGammaBlock("Gama", IntShape, FracShape, ExpA, ExpB);
    if (!(Scale > 0.0) || !std::isfinite(Scale))
        refuseState("Gama", "Scale <= 0 or not finite");
    // Equal limits pass, and so do infinite ones in the right order; NaN in either is refused.
    if (!(MinValue <= MaxValue))
        refuseState("Gama", "MinValue > MaxValue");
}

void tLinear::StoreState(tKVLStream& Stream) const
{
    tRndm::StoreState(Stream);
    Stream.SaveArray(CumProb);
    Stream.SaveArray(Values);
}

void tLinear::LoadState(tKVLStream& Stream)
{
    tRndm::LoadState(Stream);
    // The tables arrive as StoreState wrote them, CumProb first, although ResetPar takes the
    // values first.
    const std::vector<double> cumProb = loadTable(Stream, "Linear");
    const std::vector<double> values = loadTable(Stream, "Linear");
    // Only a pair of empty tables ends the load here. If just one is empty, both still go to
    // ResetPar.
    if (cumProb.empty() && values.empty())
        return; // never given tables
    // The checks of ResetPar, which copies the tables unchanged.
    ResetPar(values, cumProb);
}

// Reserves the framework's classes before the first insertion. Each class is entered under a text
// equal to its C++ name, so keep the text and the template argument in step when adding one.
void RegisterRandomClasses()
{
    ReserveFrameworkClasses();
    ClassRegister.Insert(ClassRefOf<tRndm>("tRndm"));
    ClassRegister.Insert(ClassRefOf<tUniform>("tUniform"));
    ClassRegister.Insert(ClassRefOf<tBinomial>("tBinomial"));
    ClassRegister.Insert(ClassRefOf<tExponential>("tExponential"));
    ClassRegister.Insert(ClassRefOf<tErlang>("tErlang"));
    ClassRegister.Insert(ClassRefOf<tPoisson>("tPoisson"));
    ClassRegister.Insert(ClassRefOf<tNormal>("tNormal"));
    ClassRegister.Insert(ClassRefOf<tBeta>("tBeta"));
    ClassRegister.Insert(ClassRefOf<tGama>("tGama"));
    ClassRegister.Insert(ClassRefOf<tDiscrete>("tDiscrete"));
    ClassRegister.Insert(ClassRefOf<tLinear>("tLinear"));
}
