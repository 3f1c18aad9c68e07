#include "persistence/ObjectFile.h"

#include <cerrno>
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
    graph.Objects = Stream.TakeLoaded();
    return graph;
}

} // namespace

void SaveGraph(std::streambuf& File, const tDummy* Root)
{
    tKVLStream stream;
    stream.OpenForSaving(File);
    stream.SaveObject(Root);
    stream.Close();
}

tLoadedGraph LoadGraph(std::streambuf& File)
{
    tKVLStream stream;
    stream.OpenForLoading(File);
    return loadOpened(stream);
}

namespace {

// A failure whose text ends in the system's cause ("No space left on device") when it
// gave one.
std::ios_base::failure failed(const std::string& What)
{
    if (errno == 0)
        return std::ios_base::failure(What);
    return std::ios_base::failure(What, std::error_code(errno, std::generic_category()));
}

} // namespace

void WriteFileWhole(const std::string& Path, const std::function<void(std::streambuf&)>& Write)
{
    // Something that is there and is not a regular file (a device, a pipe) is written in
    // place: a rename would replace it.
    std::error_code status;
    const auto kind = std::filesystem::status(Path, status).type();
    if (kind == std::filesystem::file_type::directory)
        throw std::ios_base::failure("Cannot replace directory " + Path);
    if (kind == std::filesystem::file_type::block || kind == std::filesystem::file_type::socket)
        throw std::ios_base::failure("Cannot write to " + Path + " (a block device or a socket)",
                                     std::make_error_code(std::errc::not_supported));
    if (!status && kind != std::filesystem::file_type::not_found &&
        kind != std::filesystem::file_type::regular) {
        std::filebuf file;
        errno = 0;
        if (!file.open(Path, std::ios_base::out | std::ios_base::binary))
            throw failed("Cannot create file " + Path);
        Write(file);
        errno = 0;
        if (!file.close())
            throw failed(std::string(WriteFailedText) + " " + Path);
        return;
    }
    const std::string part = Path + ".part";
    {
        std::filebuf file;
        errno = 0;
        if (!file.open(part, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc))
            throw failed("Cannot create file " + part);
        try {
            Write(file);
            errno = 0;
            if (!file.close())
                throw failed(std::string(WriteFailedText) + " " + part);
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
        std::filesystem::remove(part, status);
        throw std::ios_base::failure("Cannot replace file " + Path, error);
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
    stream.OpenForLoading(Bytes);
    return loadOpened(stream);
}
