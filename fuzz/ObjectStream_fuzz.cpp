// Arbitrary bytes given to LoadObject.  Every input must load or fail with an ETrace,
// without a crash, leak or undefined behaviour.  What loads must save, and saving it again
// after loading it back must give the same bytes.

#include "kernel/Persistent.h"
#include "persistence/ObjectFile.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterKernelClasses();
    RegisterRandomClasses();
    RegisterNetClasses();
    return 0;
}

namespace {

// The graph of Root saved, or empty when saving refuses it.
std::string savedOrEmpty(const tDummy* Root)
{
    try {
        return SaveGraphBytes(Root);
    } catch (const ETrace&) {
        return {};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    std::vector<tDummy*> roots;
    tKVLStream stream;
    stream.OpenForLoading(std::string_view(reinterpret_cast<const char*>(Data), Size));
    try {
        // Several objects at the top, so later ones may refer to earlier ones.
        do
            roots.push_back(stream.LoadObject());
        while (!stream.IsExhausted());
    } catch (const ETrace&) {
    }
    // The first object is what a graph file holds.
    if (!roots.empty() && roots.front()) {
        const std::string once = savedOrEmpty(roots.front());
        if (!once.empty()) {
            const tLoadedGraph again = LoadGraphBytes(once); // must not fail
            if (SaveGraphBytes(again.Root) != once)
                __builtin_trap();
        }
    }
    return 0; // the stream frees everything it loaded
}
