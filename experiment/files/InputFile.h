#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

// Files named on the command line and read as input (scenario files, shard files and
// their tables, checkpoints) are untrusted: a directory, a FIFO or a device is refused
// without being opened for long, and so is a file above its kind's size limit, before
// anything of it is read.

// Why a file cannot be an input: "Is a directory", "not a regular file (a FIFO, a device
// or a socket)", "larger than 1048576 bytes", or the system's reason.
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The limits of the engine's inputs.
inline constexpr std::uintmax_t ScenarioFileLimit = std::uintmax_t{1} << 20;
inline constexpr std::uintmax_t ShardFileLimit = std::uintmax_t{1} << 32;
inline constexpr std::uintmax_t CheckpointFileLimit = std::uintmax_t{1} << 30;

// Raises InputFileError unless Path is a regular file of at most Limit bytes.  Opens it
// without waiting (a FIFO would block an ordinary open until a writer comes).
void RequireInputFile(const std::string& Path, std::uintmax_t Limit);

// Path opened for reading as a stream, checked as RequireInputFile does.  Raises
// InputFileError.
[[nodiscard]] std::unique_ptr<std::FILE, int (*)(std::FILE*)> OpenInputFile(const std::string& Path,
                                                                            std::uintmax_t Limit);

// The whole of Path, checked as RequireInputFile does; stops reading at Limit bytes
// (a file that grows while it is read is refused).  Raises InputFileError.
[[nodiscard]] std::string ReadInputFile(const std::string& Path, std::uintmax_t Limit);
