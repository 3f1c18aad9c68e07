#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Whether two names on a command line are one file, whatever their spelling: files that
// exist by their device and inode (so links and symbolic links count), names not taken
// yet by their absolute path with ".", "..", repeated slashes and symbolic links of the
// folders above resolved.  A program refuses, before anything runs, an output that names
// one of its inputs or another of its outputs.

// A file named on a command line.  Option names it in messages: "--json" for an output,
// what the file is for an input ("the --scenario file", "the shard file").  "-" and ""
// (standard output, none) never clash.
struct NamedFile {
    std::string Option;
    std::string Path;
    // For a folder output (a report's directory): the names of the files it writes into
    // the folder ("index.html"), which no other file may be.
    std::function<bool(std::string_view Name)> Writes;
};

// Whether A and B name one file.
[[nodiscard]] bool SameFile(const std::string& A, const std::string& B);

// The one-line refusal when an output is an input or another output, else "":
//   "--json would replace the shard file 's1.json'"
//   "--csv and --json name the same file 'x'"
//   "--json 'report/index.html' is a file --report writes"
[[nodiscard]] std::string FileClash(const std::vector<NamedFile>& Inputs,
                                    const std::vector<NamedFile>& Outputs);
