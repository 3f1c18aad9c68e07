#pragma once

#include <ios>
#include <memory>
#include <streambuf>
#include <string>

// A file written as an output.  A regular file, or a name not taken yet, is written to a
// temporary file of this writer alone beside it (NAME.part.XXXXXX in the same folder,
// created as mkstemp creates it) and takes its name only on Commit, replacing whatever
// was there whole: two writers of one name never mix, the last to commit wins, and a
// writer that fails or is stopped leaves the earlier file as it was.  A character device
// or a pipe (/dev/null, a FIFO that a process reads, /dev/stdout) is written in place,
// never replaced, as that is what it is for.  A directory, a block device, a socket and a
// FIFO that no process reads are refused.
// Why a file cannot be opened as an output: what() is "Cannot create file PATH: " or
// "Cannot write to PATH: " and Cause, which is the system's cause ("Permission denied") or
// what the file is ("Is a directory", "a FIFO that no process reads").
class tFileOutputError : public std::ios_base::failure {
public:
    tFileOutputError(const std::string& What, std::string Cause)
        : std::ios_base::failure(What), Cause(std::move(Cause)), text(What + ": " + this->Cause)
    {
    }
    [[nodiscard]] const char* what() const noexcept override { return text.c_str(); }

    std::string Cause;

private:
    std::string text;
};

class tFileOutput {
public:
    // Opens the temporary or the file written in place; raises tFileOutputError.
    explicit tFileOutput(std::string Path);
    // Removes a temporary that was not committed.
    ~tFileOutput();
    tFileOutput(const tFileOutput&) = delete;
    tFileOutput& operator=(const tFileOutput&) = delete;

    // Where the bytes go.  Writes never fail here: the first failure is kept (Failed,
    // Cause) and what follows it is dropped, so that a writer learns of it at Finish.
    [[nodiscard]] std::streambuf& Buffer() noexcept;
    [[nodiscard]] const std::string& Path() const noexcept { return path; }
    [[nodiscard]] bool InPlace() const noexcept;
    // Whether a write has failed so far; cheap.
    [[nodiscard]] bool Failed() const noexcept;
    // Writes out what is buffered and, for a temporary, syncs it to its disk and closes it.
    // False when a write, the sync or the close failed; a second call repeats the answer.
    bool Finish() noexcept;
    // Gives a finished temporary its name (nothing to do in place); false when the
    // output failed or the rename did, and the temporary is then removed.
    bool Commit() noexcept;
    // Removes the temporary (nothing in place); the output is then failed.
    void Discard() noexcept;
    // The system's cause of the first failure ("No space left on device"), or "".
    [[nodiscard]] std::string Cause() const;

    class Writer;

private:
    std::string path;
    std::unique_ptr<Writer> writer;
};

// Removes every temporary of the process not committed or removed yet: what a second
// SIGINT or SIGTERM does before the process ends at once.  Async-signal-safe.
void RemoveTemporariesNow() noexcept;
