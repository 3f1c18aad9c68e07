#pragma once

#include "persistence/ObjectStream.h"

#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

// Saving one object graph and loading it back.  A graph file is one object item (see
// persistence/ObjectStream.h) and nothing after it: the root written in full with
// everything it refers to.  Classes must be registered first (RegisterKernelClasses,
// RegisterRandomClasses, RegisterNetClasses).

// What a load built: the root and ownership of every object that no loaded object owns.
// Loaded objects refer to each other, so they live and die together with the graph.
class tLoadedGraph {
public:
    // The object written first; null when it was nil.
    tDummy* Root = nullptr;
    // Freed with the graph: simulations last, as other objects' destructors still use
    // them.
    tLoadedObjects Objects;

    // The root as a T, or EKarvel "Loaded root needs <T>, not <class>".
    template <class T>
    [[nodiscard]] T& RootAs() const
    {
        if (T* root = dynamic_cast<T*>(Root))
            return *root;
        throw EKarvel(WrongClassText("Loaded root", StreamClassName(typeid(T)),
                                     Root ? StreamClassName(typeid(*Root)) : "nil"));
    }
};

// Writes the graph of Root to File, and flushes it.
void SaveGraph(std::streambuf& File, const tDummy* Root);
// Reads one graph from File; the file must end after it ("Stream continues after its
// first object" otherwise).  A failed load frees everything it built.
[[nodiscard]] tLoadedGraph LoadGraph(std::streambuf& File);

// Writes a file named Path through Write, which is given the open file: to a temporary
// file of its own beside Path, which replaces Path only when Write returned and every
// byte was written (persistence/FileOutput.h), so a failed write leaves an earlier file
// intact and no temporary behind.  A character device or a pipe (/dev/null, /dev/stdout,
// a FIFO that a process reads) is written in place instead, never replaced; a directory,
// a block device, a socket and a FIFO nobody reads are refused.  Failing to open, write or
// rename raises std::ios_base::failure naming the file and the system's cause ("No space
// left on device"); what Write raises passes on.
void WriteFileWhole(const std::string& Path, const std::function<void(std::streambuf&)>& Write);

// The same with a file named Path, written as WriteFileWhole writes it.
void SaveGraphFile(const std::string& Path, const tDummy* Root);
[[nodiscard]] tLoadedGraph LoadGraphFile(const std::string& Path);

// The same in memory.
[[nodiscard]] std::string SaveGraphBytes(const tDummy* Root);
[[nodiscard]] tLoadedGraph LoadGraphBytes(std::string_view Bytes);
