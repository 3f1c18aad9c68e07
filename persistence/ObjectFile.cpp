/*
 * Saves an object graph and loads it back through a tKVLStream, with a stream buffer, a named file
 * or bytes in memory at the other end. Saving goes through SaveGraph and loading through
 * loadOpened, so the three forms share one format and one end check. WriteFileWhole knows nothing
 * of graphs: it hands an open file to a callback and, for a regular file, moves the result into
 * place only once it is complete.
 */
#include "persistence/ObjectFile.h"

#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <system_error>

namespace {

tLoadedGraph loadOpened(tKVLStream& Stream)
{
    tLoadedGraph graph;
    graph.Root = Stream.LoadObject();
    // Anything after the root means this is not the file it claims to be; the stream
    // frees what it built.
    if (!Stream.IsExhausted())
        throw EKarvel(std::string(TrailingDataText));
    // Ownership moves only after the end check; until then the stream holds the objects.
    graph.Objects = Stream.TakeLoaded();
    return graph;
}

} // namespace

void SaveGraph(std::streambuf& File, const tDummy* Root)
{
    tKVLStream stream;
    stream.OpenForSaving(File);
    stream.SaveObject(Root);
    // Close reports a failed write; leaving it to the stream's destructor would hide the failure.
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
    // Something that is there and is not a regular file (a device, a pipe) is written in
    // place: a rename would replace it.
    std::error_code status;
    const auto kind = std::filesystem::status(Path, status).type();
    if (kind == std::filesystem::file_type::directory)
        throw std::ios_base::failure("Cannot replace directory " + Path);
    if (!status && kind != std::filesystem::file_type::not_found &&
        kind != std::filesystem::file_type::regular) {
        std::filebuf file;
        if (!file.open(Path, std::ios_base::out | std::ios_base::binary))
            throw std::ios_base::failure("Cannot create file " + Path);
        Write(file);
        if (!file.close())
            throw std::ios_base::failure(std::string(WriteFailedText));
        return;
    }
    // The part file lies in Path's own directory, so the rename does not have to cross file
    // systems.
    const std::string part = Path + ".part";
    {
        std::filebuf file;
        if (!file.open(part, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc))
            throw std::ios_base::failure("Cannot create file " + part);
        try {
            Write(file);
            // Buffered bytes may be written only at close, so a full disk can show first here.
            if (!file.close())
                throw std::ios_base::failure(std::string(WriteFailedText));
        } catch (...) {
            file.close();
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            throw;
        }
    }
    std::error_code error;
    std::filesystem::rename(part, Path, error);
    if (error) {
        std::filesystem::remove(part, error);
        throw std::ios_base::failure("Cannot replace file " + Path);
    }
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
    // The stream reads straight from Bytes, which must stay valid until loadOpened returns.
    stream.OpenForLoading(Bytes);
    return loadOpened(stream);
}
