#pragma once

#include "checkpoint/SavedSimulation.h"

#include <cstdint>
#include <string>
#include <string_view>

// A checkpoint file: a saved simulation behind a header that says what it is.
//
// Header: the magic text CheckpointMagic; the checkpoint format version (4), which covers
// the header and the saved simulation's own form (1 for a run under the standard plan of
// random streams, 2 for one under MRG32k3a streams, whose saved simulation ends with its
// streams: random/Streams.h); the kind of simulation (a string item:
// a length byte and the text, e.g. "depot"); the kind's version (4), which covers the
// stored forms of the model's classes and of the extra object.  Then the object stream
// that SaveSimulation writes, and nothing after it.
//
// A file whose magic, format, kind or kind's version differ is refused before its stream
// is read, with EKarvel naming what it is (the texts below).

inline constexpr std::string_view CheckpointMagic = "Rendova checkpoint\n";
inline constexpr std::uint32_t CheckpointFormatStandard = 1;
inline constexpr std::uint32_t CheckpointFormatStreams = 2;

inline constexpr std::string_view NotCheckpointText = "not a Rendova checkpoint";
// "checkpoint format version " Found ", this program reads 1 and 2"
[[nodiscard]] std::string CheckpointFormatText(std::uint32_t Found);
// "a checkpoint of '" Found "', not of '" Kind "'"
[[nodiscard]] std::string CheckpointKindText(std::string_view Found, std::string_view Kind);
// "'" Kind "' checkpoint version " Found ", this program reads " Version
[[nodiscard]] std::string CheckpointVersionText(std::string_view Kind, std::uint32_t Found,
                                                std::uint32_t Version);

// Writes the header and Simulation with Extra (see SaveSimulation) to File, in format 1
// or 2 as the running thread's stream plan requires.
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
