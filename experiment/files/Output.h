#pragma once

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

class tFileOutput;

// The outputs of one run, as one set: each file is written to a temporary file of this run
// alone beside it (persistence/FileOutput.h), and the set reaches its names only once every
// output is complete and every write, sync and close succeeded; when any fails, none does
// and every temporary is removed.  Standard output ("-"), a character device and a pipe
// are written as the run goes (that is what they are for), so they cannot be held back.
// A folder output (a report's directory) is a temporary folder that the set's commit moves
// into place, file by file when the folder is there already.

// An output that cannot be opened: "cannot write 'NAME' for OPTION: cause".
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OutputSet {
public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // The stream for Path, written for Option ("--csv"; empty in messages of a program
    // without options): Stdout for "-", else a file.  Raises OutputError.
    std::ostream& Open(const std::string& Path, const std::string& Option, std::ostream& Stdout);
    // The same for a file only ("-" is a file of that name).
    std::ostream& Open(const std::string& Path, const std::string& Option);
    // A new temporary folder in which to write the files of the folder Dir (made with its
    // parents unless it exists), moved there by Commit.  Raises OutputError.
    std::string OpenFolder(const std::string& Dir, const std::string& Option);

    // Whether a write has failed so far (the run can stop at once); cheap.
    [[nodiscard]] bool Failed() const noexcept;
    // The first failure so far, "cannot write 'NAME' for OPTION: No space left on device",
    // or "".
    [[nodiscard]] std::string Problem() const;
    // The options whose output went to standard output, a device or a pipe as the run went
    // (and so could not be held back), with their paths.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> Streamed() const;

    // Finishes every output (writes out, syncs and closes each); "" when all succeeded,
    // else the first failure (Problem), and every temporary is removed.
    std::string Finish();
    // Finishes every output, then, when all succeeded, gives each its name and returns "";
    // else removes every temporary and returns the first failure.  Should a rename fail
    // after others succeeded (a name taken by a folder in the meantime), those stay.
    std::string Commit();
    // Removes every temporary: nothing reaches its name.
    void Discard() noexcept;

private:
    struct File;
    struct Folder;
    std::vector<std::unique_ptr<File>> files;
    std::vector<std::unique_ptr<Folder>> folders;
};
