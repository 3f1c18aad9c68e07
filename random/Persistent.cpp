#include "random/Distributions.h"

#include "persistence/DynArray.h"
#include "persistence/ObjectStream.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view DiscreteHeapOverflowText = "Discrete.Load: Heap overflow";

} // namespace

tRndm::tRndm(tKVLStream& Stream) : tDummy(Stream)
{
    Stream.Load(StartSeed);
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
        CumProb = static_cast<double*>(Stream.LoadArray());
        Values = static_cast<double*>(Stream.LoadArray());
        if (!CumProb || !Values)
            throw EKarvel(std::string(DiscreteHeapOverflowText));
    } catch (...) {
        // The destructor does not run for an object whose constructor failed.
        DynFree(CumProb);
        DynFree(Values);
        throw;
    }
}

void tDiscrete::Store(tKVLStream& Stream) const
{
    tRndm::Store(Stream);
    Stream.SaveArray(CumProb);
    Stream.SaveArray(Values);
}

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
