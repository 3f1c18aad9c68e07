/*
 * Keeps the numbered list of classes that an object stream can name, and finds them by name, by
 * C++ type or by number. The list holds pointers to tClassRef objects owned elsewhere; Insert and
 * Reserve both add through append, which calls Expand when the last chunk is full. Filling a
 * reserved place replaces only the pointer in its slot, so numbers do not change. Framework
 * classes get their fixed numbers only if ReserveFrameworkClasses runs before another class takes
 * one.
 */
#include "persistence/ClassRegister.h"

#include "persistence/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <stdexcept>

constinit tClassRegister ClassRegister;

namespace {

bool sameName(const tClassRef& Class, std::string_view Name) noexcept
{
    return Name == Class.Name;
}

std::string demangled(const std::type_info& Type)
{
    // The demangled text comes from malloc, so it is copied and released with std::free; a name
    // that cannot be demangled is returned raw.
    int status = 0;
    char* text = abi::__cxa_demangle(Type.name(), nullptr, nullptr, &status);
    if (status != 0 || !text)
        return Type.name();
    std::string name(text);
    std::free(text);
    return name;
}

// The framework's places, in number order (see ReserveFrameworkClasses).
constexpr const char* frameworkNames[] = {
    "tBase",
    "tKVLList",
    "tStack",
    "tMessageForm",
    "tEntity",
    "tInstantAssistant",
    "tMsgComponent",
    "tMessageManager",
    "tAddrStr",
    "tSimulation",
    "tMailBox",
    "tManager",
    "tContinualAssistant",
    "tHeapCalendar",
    "tVertex",
    "tFormType",
    "tEdge",
    "tStateVector",
    "tMOPN",
    "tNode",
    "tDummy",
    "tRndm",
    "tUniform",
    "tBinomial",
    "tExponential",
    "tErlang",
    "tPoisson",
    "tNormal",
    "tBeta",
    "tGama",
    "tDiscrete",
    "tLinear",
};

} // namespace

std::string NotRegisteredText(std::string_view Name)
{
    return "Class >" + std::string(Name) + "< is not registered.";
}

std::string RegisteredTwiceText(std::string_view Name)
{
    return "Class >" + std::string(Name) + "< is already registered for another type.";
}

const tClassRef*& tClassRegister::slot(std::int32_t Number) const noexcept
{
    // Number 6 gives chunk 1, slot 2. Nothing is checked here, so the chunk must already exist.
    return (*Table[std::size_t(Number) / 4])[std::size_t(Number) % 4];
}

void tClassRegister::append(const tClassRef& Class)
{
    // At counts 0, 4, 8 and so on the chunks are full. If Expand throws, ClassCount is unchanged
    // and the refused class leaves no entry.
    if (ClassCount % 4 == 0)
        Expand();
    slot(ClassCount) = &Class;
    ++ClassCount;
}

void tClassRegister::Insert(const tClassRef& Class)
{
    WithTrace("tClassRegister.Insert", [&] {
        for (std::int32_t k = 0; k < ClassCount; ++k) {
            const tClassRef*& entry = slot(k);
            // A type already held here ends the call quietly, even if Class carries a different
            // name.
            if (entry->Type && *entry->Type == *Class.Type)
                return;
            if (sameName(*entry, Class.Name)) {
                if (entry->Type)
                    throw EKarvel(RegisteredTwiceText(Class.Name));
                // entry refers to the slot itself, so the class takes over number k.
                entry = &Class; // the reserved place
                return;
            }
        }
        append(Class);
    });
}

void tClassRegister::Reserve(const tClassRef& Place)
{
    WithTrace("tClassRegister.Insert", [&] {
        if (NumberOf(Place.Name) >= 0)
            throw EKarvel(RegisteredTwiceText(Place.Name));
        append(Place);
    });
}

const tClassRef& tClassRegister::Reference(std::string_view Name) const
{
    return WithTrace("tClassRegister.Reference", [&]() -> const tClassRef& {
        for (std::int32_t k = 0; k < ClassCount; ++k) {
            const tClassRef* entry = slot(k);
            if (entry->Type && sameName(*entry, Name))
                return *entry;
        }
        throw std::runtime_error(NotRegisteredText(Name));
    });
}

const tClassRef& tClassRegister::Reference(const std::type_info& Type) const
{
    return WithTrace("tClassRegister.Reference", [&]() -> const tClassRef& {
        for (std::int32_t k = 0; k < ClassCount; ++k) {
            const tClassRef* entry = slot(k);
            // Types must match exactly: an object of a derived class is not found through its
            // registered base.
            if (entry->Type && *entry->Type == Type)
                return *entry;
        }
        throw std::runtime_error(NotRegisteredText(demangled(Type)));
    });
}

void tClassRegister::Expand()
{
    WithTrace("tClassRegister.Expand", [&] {
        // 65535 chunks of four give 262140 classes; one more would wrap the 16-bit ChunkCount to
        // 0.
        if (ChunkCount == MaxChunks)
            throw EKarvel(std::string(TooManyClassesText));
        Table.push_back(std::make_unique<tChunk>());
        ++ChunkCount;
    });
}

const tClassRef* tClassRegister::ClassAt(std::int32_t Number) const noexcept
{
    if (Number < 0 || Number >= ClassCount)
        return nullptr;
    const tClassRef* entry = slot(Number);
    return entry->Type ? entry : nullptr;
}

std::int32_t tClassRegister::NumberOf(std::string_view Name) const noexcept
{
    for (std::int32_t k = 0; k < ClassCount; ++k)
        if (sameName(*slot(k), Name))
            return k;
    return -1;
}

void ReserveFrameworkClasses()
{
    // The register stores the addresses of these places, so they must outlive the call.
    static const auto places = [] {
        std::array<tClassRef, std::size(frameworkNames)> p{};
        for (std::size_t k = 0; k < p.size(); ++k)
            p[k] = tClassRef{frameworkNames[k], nullptr, nullptr};
        return p;
    }();
    for (const tClassRef& place : places)
        if (ClassRegister.NumberOf(place.Name) < 0)
            ClassRegister.Reserve(place);
}

std::string StreamClassName(const std::type_info& Type)
{
    // An unregistered type gives its C++ name instead of an exception, so error texts can name it
    // too.
    for (std::int32_t k = 0; k < ClassRegister.ClassCount; ++k)
        if (const tClassRef* entry = ClassRegister.ClassAt(k); entry && *entry->Type == Type)
            return entry->Name;
    return demangled(Type);
}
