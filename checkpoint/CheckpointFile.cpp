#include "checkpoint/CheckpointFile.h"

#include "persistence/ObjectFile.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <sstream>

std::string CheckpointFormatText(std::uint32_t Found)
{
    return "checkpoint format version " + std::to_string(Found) + ", this program reads " +
           std::to_string(CheckpointFormatStandard) + " and " +
           std::to_string(CheckpointFormatStreams);
}

std::string CheckpointKindText(std::string_view Found, std::string_view Kind)
{
    return "a checkpoint of '" + std::string(Found) + "', not of '" + std::string(Kind) + "'";
}

std::string CheckpointVersionText(std::string_view Kind, std::uint32_t Found, std::uint32_t Version)
{
    std::string text(1, '\'');
    text.append(Kind).append("' checkpoint version ").append(std::to_string(Found));
    return text.append(", this program reads ").append(std::to_string(Version));
}

namespace {

void put(std::streambuf& File, const void* Data, std::size_t Size)
{
    if (File.sputn(static_cast<const char*>(Data), std::streamsize(Size)) != std::streamsize(Size))
        throw std::ios_base::failure(std::string(WriteFailedText));
}

// Reads Size bytes, or fails with NotCheckpointText: a file too short for its header is
// no checkpoint.
void get(std::streambuf& File, void* Data, std::size_t Size)
{
    if (File.sgetn(static_cast<char*>(Data), std::streamsize(Size)) != std::streamsize(Size))
        throw EKarvel(std::string(NotCheckpointText));
}

void writeHeader(std::streambuf& File, std::string_view Kind, std::uint32_t KindVersion)
{
    if (Kind.size() > 255)
        throw EKarvel(std::string(StringTooLongText));
    const std::uint32_t format = StreamPlan().Kind == tStreamKind::Standard
                                     ? CheckpointFormatStandard
                                     : CheckpointFormatStreams;
    put(File, CheckpointMagic.data(), CheckpointMagic.size());
    put(File, &format, 4);
    const auto length = static_cast<std::uint8_t>(Kind.size());
    put(File, &length, 1);
    put(File, Kind.data(), Kind.size());
    put(File, &KindVersion, 4);
}

void readHeader(std::streambuf& File, std::string_view Kind, std::uint32_t KindVersion)
{
    char magic[CheckpointMagic.size()];
    get(File, magic, sizeof magic);
    if (std::string_view(magic, sizeof magic) != CheckpointMagic)
        throw EKarvel(std::string(NotCheckpointText));
    std::uint32_t format;
    get(File, &format, 4);
    if (format != CheckpointFormatStandard && format != CheckpointFormatStreams)
        throw EKarvel(CheckpointFormatText(format));
    std::uint8_t length;
    get(File, &length, 1);
    std::string kind(length, '\0');
    get(File, kind.data(), length);
    if (kind != Kind)
        throw EKarvel(CheckpointKindText(kind, Kind));
    std::uint32_t version;
    get(File, &version, 4);
    if (version != KindVersion)
        throw EKarvel(CheckpointVersionText(Kind, version, KindVersion));
}

} // namespace

void SaveCheckpoint(std::streambuf& File, std::string_view Kind, std::uint32_t KindVersion,
                    const tSimulation& Simulation, const tDummy* Extra)
{
    writeHeader(File, Kind, KindVersion);
    SaveSimulation(File, Simulation, Extra);
}

void SaveCheckpointFile(const std::string& Path, std::string_view Kind, std::uint32_t KindVersion,
                        const tSimulation& Simulation, const tDummy* Extra)
{
    WriteFileWhole(Path, [&](std::streambuf& File) {
        SaveCheckpoint(File, Kind, KindVersion, Simulation, Extra);
    });
}

tLoadedSimulation LoadCheckpoint(std::streambuf& File, std::string_view Kind,
                                 std::uint32_t KindVersion)
{
    readHeader(File, Kind, KindVersion);
    return LoadSimulation(File);
}

tLoadedSimulation LoadCheckpointFile(const std::string& Path, std::string_view Kind,
                                     std::uint32_t KindVersion)
{
    std::filebuf file;
    if (!file.open(Path, std::ios_base::in | std::ios_base::binary))
        throw std::ios_base::failure("Cannot open file " + Path);
    return LoadCheckpoint(file, Kind, KindVersion);
}

tLoadedSimulation LoadCheckpointBytes(std::string_view Bytes, std::string_view Kind,
                                      std::uint32_t KindVersion)
{
    // The header through a buffer of its own; the stream then reads the bytes in place.
    std::stringbuf header{std::string(Bytes.substr(0, std::min(Bytes.size(), std::size_t(300)))),
                          std::ios_base::in};
    readHeader(header, Kind, KindVersion);
    const auto used =
        static_cast<std::size_t>(header.pubseekoff(0, std::ios_base::cur, std::ios_base::in));
    return LoadSimulationBytes(Bytes.substr(used));
}
