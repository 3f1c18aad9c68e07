/*
 * Turns one object graph into the bytes of a single object item and back, with a stream buffer, a
 * named file or memory at the other end. The loads share one check that nothing follows the root
 * before ownership leaves the stream. The saves share one routine, which file saves run inside
 * WriteFileWhole.
 */
#include "persistence/ObjectFile.h"

#include "persistence/FileOutput.h"

#include <fstream>
#include <ios>
#include <sstream>

namespace {

tLoadedGraph loadOpened(tKVLStream& Stream)
{
    tLoadedGraph graph;
    graph.Root = Stream.LoadObject();
    // Anything after the root means this is not the file it claims to be; the stream
    // frees what it built.
    if (!Stream.IsExhausted())
        throw EKarvel(std::string(TrailingDataText));
    graph.Objects = Stream.TakeLoaded();
    return graph;
}

} // namespace

void SaveGraph(std::streambuf& File, const tDummy* Root)
{
    tKVLStream stream;
    stream.OpenForSaving(File);
    stream.SaveObject(Root);
    // Close raises when the last bytes cannot be written; leaving that to the stream's destructor
    // would hide the failure.
    stream.Close();
}

tLoadedGraph LoadGraph(std::streambuf& File)
{
    tKVLStream stream;
    stream.OpenForLoading(File);
    return loadOpened(stream);
}

void WriteFileWhole(const std::string& Path, const std::function<void(std::streambuf&)>& Write)
{
    tFileOutput file(Path);
    // When Write raises, Commit is not reached and the destructor of file removes the temporary.
    Write(file.Buffer());
    if (!file.Commit())
        throw std::ios_base::failure(std::string(WriteFailedText) + " " + Path + ": " +
                                     file.Cause());
}

void SaveGraphFile(const std::string& Path, const tDummy* Root)
{
    WriteFileWhole(Path, [Root](std::streambuf& File) { SaveGraph(File, Root); });
}

tLoadedGraph LoadGraphFile(const std::string& Path)
{
    std::filebuf file;
    if (!file.open(Path, std::ios_base::in | std::ios_base::binary))
        throw std::ios_base::failure("Cannot open file " + Path);
    return LoadGraph(file);
}

std::string SaveGraphBytes(const tDummy* Root)
{
    std::stringbuf bytes(std::ios_base::out);
    SaveGraph(bytes, Root);
    return std::move(bytes).str();
}

tLoadedGraph LoadGraphBytes(std::string_view Bytes)
{
    tKVLStream stream;
    stream.OpenForLoading(Bytes);
    return loadOpened(stream);
}
