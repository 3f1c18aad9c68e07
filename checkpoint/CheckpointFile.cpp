#include "checkpoint/CheckpointFile.h"

#include "persistence/ObjectFile.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>

std::string CheckpointFormatText(std::uint32_t Found)
{
    return "checkpoint format version " + std::to_string(Found) + ", this program reads " +
           std::to_string(CheckpointFormatStandard) + " and " +
           std::to_string(CheckpointFormatStreams);
}

std::string CheckpointLengthText(std::uint64_t Found, std::uint64_t Expected)
{
    if (Found < Expected)
        return "the checkpoint is cut short: " + std::to_string(Found) + " of its " +
               std::to_string(Expected) + " bytes";
    const std::uint64_t extra = Found - Expected;
    return "the checkpoint has " + std::to_string(extra) + (extra == 1 ? " byte" : " bytes") +
           " after its end";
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

// Where the fixed fields lie: the format after the magic text, then the length of what
// follows the checksum, then the checksum.
constexpr std::size_t formatAt = CheckpointMagic.size();
constexpr std::size_t lengthAt = formatAt + 4;
constexpr std::size_t checksumAt = lengthAt + 8;
constexpr std::size_t restAt = checksumAt + 4;

template <class T>
void putLittle(std::string& Out, T Value)
{
    for (std::size_t k = 0; k < sizeof(T); ++k)
        Out.push_back(static_cast<char>((Value >> (8 * k)) & 0xFF));
}

template <class T>
T getLittle(std::string_view In, std::size_t At)
{
    T value = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k)
        value |= static_cast<T>(static_cast<unsigned char>(In[At + k])) << (8 * k);
    return value;
}

// CRC-32 of every byte of File but the checksum's own four.
std::uint32_t checksumOf(std::string_view File)
{
    auto add = [](uLong Crc, std::string_view Bytes) {
        // zlib takes a length of 32 bits: long inputs go in pieces.
        constexpr std::size_t most = std::size_t{1} << 30;
        for (std::size_t at = 0; at < Bytes.size(); at += most) {
            const std::size_t n = std::min(most, Bytes.size() - at);
            Crc =
                crc32(Crc, reinterpret_cast<const Bytef*>(Bytes.data() + at), static_cast<uInt>(n));
        }
        return Crc;
    };
    const uLong crc =
        add(add(crc32(0, nullptr, 0), File.substr(0, checksumAt)), File.substr(restAt));
    return static_cast<std::uint32_t>(crc);
}

void sealInto(std::string& File)
{
    const std::uint64_t length = File.size() - restAt;
    for (std::size_t k = 0; k < 8; ++k)
        File[lengthAt + k] = static_cast<char>((length >> (8 * k)) & 0xFF);
    const std::uint32_t crc = checksumOf(File);
    for (std::size_t k = 0; k < 4; ++k)
        File[checksumAt + k] = static_cast<char>((crc >> (8 * k)) & 0xFF);
}

std::string sealed(std::string_view Kind, std::uint32_t KindVersion, std::string_view Body)
{
    if (Kind.size() > 255)
        throw EKarvel(std::string(StringTooLongText));
    const std::uint32_t format = StreamPlan().Kind == tStreamKind::Standard
                                     ? CheckpointFormatStandard
                                     : CheckpointFormatStreams;
    std::string file(CheckpointMagic);
    putLittle(file, format);
    putLittle(file, std::uint64_t{0});
    putLittle(file, std::uint32_t{0});
    file.push_back(static_cast<char>(Kind.size()));
    file.append(Kind);
    putLittle(file, KindVersion);
    file.append(Body);
    sealInto(file);
    return file;
}

// The object stream of a checkpoint of Kind in KindVersion: the bytes after its header,
// once the whole file has passed its checks.
std::string_view body(std::string_view File, std::string_view Kind, std::uint32_t KindVersion)
{
    if (File.size() < formatAt + 4 || File.substr(0, formatAt) != CheckpointMagic)
        throw EKarvel(std::string(NotCheckpointText));
    const auto format = getLittle<std::uint32_t>(File, formatAt);
    if (format != CheckpointFormatStandard && format != CheckpointFormatStreams)
        throw EKarvel(CheckpointFormatText(format));
    if (File.size() < restAt)
        throw EKarvel(std::string(NotCheckpointText));
    const auto length = getLittle<std::uint64_t>(File, lengthAt);
    if (File.size() - restAt != length)
        throw EKarvel(CheckpointLengthText(File.size() - restAt, length));
    if (checksumOf(File) != getLittle<std::uint32_t>(File, checksumAt))
        throw EKarvel(std::string(CheckpointDamagedText));

    std::size_t at = restAt;
    if (File.size() < at + 1)
        throw EKarvel(std::string(NotCheckpointText));
    const auto kindLength = static_cast<std::uint8_t>(File[at++]);
    if (File.size() < at + kindLength + 4)
        throw EKarvel(std::string(NotCheckpointText));
    const std::string_view kind = File.substr(at, kindLength);
    if (kind != Kind)
        throw EKarvel(CheckpointKindText(kind, Kind));
    at += kindLength;
    const auto version = getLittle<std::uint32_t>(File, at);
    if (version != KindVersion)
        throw EKarvel(CheckpointVersionText(Kind, version, KindVersion));
    return File.substr(at + 4);
}

void put(std::streambuf& File, std::string_view Bytes)
{
    if (File.sputn(Bytes.data(), std::streamsize(Bytes.size())) != std::streamsize(Bytes.size()))
        throw std::ios_base::failure(std::string(WriteFailedText));
}

} // namespace

void SaveCheckpoint(std::streambuf& File, std::string_view Kind, std::uint32_t KindVersion,
                    const tSimulation& Simulation, const tDummy* Extra)
{
    put(File, sealed(Kind, KindVersion, SaveSimulationBytes(Simulation, Extra)));
    if (File.pubsync() != 0)
        throw std::ios_base::failure(std::string(WriteFailedText));
}

void SaveCheckpointFile(const std::string& Path, std::string_view Kind, std::uint32_t KindVersion,
                        const tSimulation& Simulation, const tDummy* Extra)
{
    // Built before the file is opened: a save that fails leaves nothing behind.
    const std::string file = sealed(Kind, KindVersion, SaveSimulationBytes(Simulation, Extra));
    WriteFileWhole(Path, [&](std::streambuf& Out) { put(Out, file); });
}

tLoadedSimulation LoadCheckpoint(std::streambuf& File, std::string_view Kind,
                                 std::uint32_t KindVersion)
{
    const std::string bytes{std::istreambuf_iterator<char>(&File), {}};
    return LoadCheckpointBytes(bytes, Kind, KindVersion);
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
    return LoadSimulationBytes(body(Bytes, Kind, KindVersion));
}

std::string WithFreshChecksum(std::string_view Bytes)
{
    std::string file(Bytes);
    if (file.size() >= restAt)
        sealInto(file);
    return file;
}
