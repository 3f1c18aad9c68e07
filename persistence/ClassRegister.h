#pragma once

#include "persistence/Dummy.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// A class as the object stream knows it: the name its objects carry in a stream, the C++
// type of the objects stored under that name, and how to build exactly that type from a
// stream (its stream constructor).  ReleaseLast marks a class whose objects others may
// still use while they are destroyed (a simulation): what a load built is freed with those
// last.  A reference with no Type is a number reserved for a class registered later.
struct tClassRef {
    const char* Name;
    const std::type_info* Type;
    tDummy* (*Load)(tKVLStream& Stream);
    bool ReleaseLast = false;
};

template <class T>
tDummy* LoadInstance(tKVLStream& Stream)
{
    return new T(Stream);
}

// The class reference for T under Name, with static storage (the register does not own its
// classes).  One per T: every call must give the same Name.
template <class T, bool ReleaseLast = false>
const tClassRef& ClassRefOf(const char* Name)
{
    static const tClassRef ref{Name, &typeid(T), &LoadInstance<T>, ReleaseLast};
    return ref;
}

// The classes that may appear in an object stream, numbered in registration order: class
// number k is in slot k mod 4 of chunk k div 4.  Every failure inside Insert, Reference and
// Expand reaches the caller as an ETrace naming "tClassRegister." and the operation.
class tClassRegister {
public:
    static constexpr std::uint16_t MaxChunks = 65535;
    static constexpr std::int32_t MaxClasses = 4 * MaxChunks;
    using tChunk = std::array<const tClassRef*, 4>;

    constexpr tClassRegister() noexcept = default;
    tClassRegister(const tClassRegister&) = delete;
    tClassRegister& operator=(const tClassRegister&) = delete;

    // The register keeps references to what Insert and Reserve are given (ClassRefOf
    // gives them static storage).
    //
    // Registers Class once: nothing when its type is already registered; fills the place
    // reserved for its name; otherwise takes the next number.  Refuses a second type under
    // a name already registered.
    void Insert(const tClassRef& Class);
    // The registered class named exactly Name (case included).  Raises the standard
    // exception "Class >" Name "< is not registered." otherwise (a reserved place that
    // nothing filled included).
    [[nodiscard]] const tClassRef& Reference(std::string_view Name) const;
    // The class registered for objects of exactly Type; the same failure, with Type's name.
    [[nodiscard]] const tClassRef& Reference(const std::type_info& Type) const;
    // Adds one chunk; refuses a chunk beyond MaxChunks.
    void Expand();

    // Takes the next number for Place (a reference without Type), which Insert fills later.
    void Reserve(const tClassRef& Place);
    // The class with number Number, or null for a reserved place not filled or a number
    // outside 0 to ClassCount - 1.
    [[nodiscard]] const tClassRef* ClassAt(std::int32_t Number) const noexcept;
    // Number of the class or reserved place named Name, or -1.
    [[nodiscard]] std::int32_t NumberOf(std::string_view Name) const noexcept;

    std::vector<std::unique_ptr<tChunk>> Table;
    std::uint16_t ChunkCount = 0;
    std::int32_t ClassCount = 0;

private:
    const tClassRef*& slot(std::int32_t Number) const noexcept;
    void append(const tClassRef& Class);
};

// The one register of the program.  Constant-initialised, so it exists before any static
// initialiser runs.
extern constinit tClassRegister ClassRegister;

// Reserves in ClassRegister the numbers of the framework's classes in their fixed order:
//   0 tBase, 1 tKVLList, 2 tStack, 3 tMessageForm, 4 tEntity, 5 tInstantAssistant,
//   6 tMsgComponent, 7 tMessageManager, 8 tAddrStr, 9 tSimulation, 10 tMailBox,
//   11 tManager, 12 tContinualAssistant, 13 tHeapCalendar, 14 tVertex, 15 tFormType,
//   16 tEdge, 17 tStateVector, 18 tMOPN, 19 tNode, 20 tDummy, 21 tRndm, 22 tUniform,
//   23 tBinomial, 24 tExponential, 25 tErlang, 26 tPoisson, 27 tNormal, 28 tBeta,
//   29 tGama, 30 tDiscrete, 31 tLinear.
// Each library's registration function (RegisterKernelClasses, RegisterNetClasses,
// RegisterRandomClasses) calls this first and then fills its own places with Insert, so a
// program gets exactly this numbering whichever of the libraries it links and in whatever
// order it registers them; the places of a library it does not link stay reserved and
// unusable.  Names already present are not reserved again.
void ReserveFrameworkClasses();

// The name a stream gives T's objects: the registered name, or else the C++ name.
[[nodiscard]] std::string StreamClassName(const std::type_info& Type);

// "Class >" Name "< is not registered."
[[nodiscard]] std::string NotRegisteredText(std::string_view Name);
inline constexpr std::string_view TooManyClassesText =
    "Class register holds at most 262140 classes";
// Raised by Insert for a second type under a registered name.
[[nodiscard]] std::string RegisteredTwiceText(std::string_view Name);
