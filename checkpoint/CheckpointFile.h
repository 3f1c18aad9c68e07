#pragma once

#include "checkpoint/SavedSimulation.h"

#include <cstdint>
#include <string>
#include <string_view>

// A checkpoint file: a saved simulation behind a header that says what it is and a
// checksum of the whole file.
//
// Header: the magic text CheckpointMagic; the checkpoint format version (4 bytes), which
// covers the header and the saved simulation's own form (3 for a run under the standard
// plan of random streams, 4 for one under MRG32k3a streams, whose saved simulation ends
// with its streams: random/Streams.h); the number of bytes after the checksum (8); the
// checksum (4): CRC-32 (zlib's) of every other byte of the file, from the magic text to
// the end; the kind of simulation (a string item: a length byte and the text, e.g.
// "depot"); the kind's version (4), which covers the stored forms of the model's classes
// and of the extra object.  Then the object stream that SaveSimulation writes, and nothing
// after it.  Integers are little-endian.
//
// Loading checks the magic text, the format, the length and the checksum before anything
// else is read: a file cut short, with bytes after its end, or with a byte changed is
// refused whole.  A file whose magic, format, kind or kind's version differ is refused
// before its stream is read, with EKarvel naming what it is (the texts below).  Files of
// formats 1 and 2 carried no checksum: they are refused as of another format.

inline constexpr std::string_view CheckpointMagic = "Rendova checkpoint\n";
inline constexpr std::uint32_t CheckpointFormatStandard = 3;
inline constexpr std::uint32_t CheckpointFormatStreams = 4;

inline constexpr std::string_view NotCheckpointText = "not a Rendova checkpoint";
inline constexpr std::string_view CheckpointDamagedText =
    "the checkpoint is damaged: its checksum does not match its contents";
// "checkpoint format version " Found ", this program reads 3 and 4"
[[nodiscard]] std::string CheckpointFormatText(std::uint32_t Found);
// "the checkpoint is cut short: " Found " of its " Expected " bytes", or, when Found is
// larger, "the checkpoint has " (Found - Expected) " bytes after its end" ("byte" for 1)
[[nodiscard]] std::string CheckpointLengthText(std::uint64_t Found, std::uint64_t Expected);
// "a checkpoint of '" Found "', not of '" Kind "'"
[[nodiscard]] std::string CheckpointKindText(std::string_view Found, std::string_view Kind);
// "'" Kind "' checkpoint version " Found ", this program reads " Version
[[nodiscard]] std::string CheckpointVersionText(std::string_view Kind, std::uint32_t Found,
                                                std::uint32_t Version);

// Writes the header and Simulation with Extra (see SaveSimulation) to File, in format 3
// or 4 as the running thread's stream plan requires.  The saved simulation is built in
// memory first, for its length and checksum.
void SaveCheckpoint(std::streambuf& File, std::string_view Kind, std::uint32_t KindVersion,
                    const tSimulation& Simulation, const tDummy* Extra = nullptr);
// The same to the file Path: written to Path + ".part" and renamed when complete.
void SaveCheckpointFile(const std::string& Path, std::string_view Kind, std::uint32_t KindVersion,
                        const tSimulation& Simulation, const tDummy* Extra = nullptr);

// Reads a checkpoint of Kind in KindVersion (see LoadSimulation), refusing any other.
[[nodiscard]] tLoadedSimulation LoadCheckpoint(std::streambuf& File, std::string_view Kind,
                                               std::uint32_t KindVersion);
// The same from the file Path; "Cannot open file " Path when it cannot be read.
[[nodiscard]] tLoadedSimulation LoadCheckpointFile(const std::string& Path, std::string_view Kind,
                                                   std::uint32_t KindVersion);
// The same from bytes in memory.
[[nodiscard]] tLoadedSimulation LoadCheckpointBytes(std::string_view Bytes, std::string_view Kind,
                                                    std::uint32_t KindVersion);

// Bytes with the length and checksum of a checkpoint of format 3 or 4 made to fit the
// rest, for tests and fuzzing that change a checkpoint on purpose and want the reader
// behind the checksum to see it; bytes too short for those fields come back unchanged.
[[nodiscard]] std::string WithFreshChecksum(std::string_view Bytes);
