#pragma once

#include <iosfwd>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

// An output file named on the command line: standard output for "-", nothing for an empty
// name, else a file.  A regular file is written to NAME.part and renamed to NAME once
// complete, so NAME never holds a half-written output; other files (a pipe, a device) are
// written directly.
// An output that cannot be opened: "cannot write 'NAME' for OPTION: cause".
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Output {
public:
    // Raises OutputError naming Option when the file cannot be opened.
    Output(const std::string& Path, const char* Option, std::ostream& Stdout);

    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // An output that was not completed leaves no file behind.
    ~Output();

    explicit operator bool() const noexcept { return stream != nullptr; }
    std::ostream& operator*() const noexcept { return *stream; }

    // Flushes, and gives a file its name.  False when a write failed (the partial file is
    // then removed).  Never throws, also for a stream that reports failures by
    // exceptions.
    bool Close() noexcept;

private:
    std::string path;
    std::string partPath;
    std::unique_ptr<std::ofstream> file;
    std::ostream* stream = nullptr;
};
