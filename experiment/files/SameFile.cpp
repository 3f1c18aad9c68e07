/*
 * Decides whether two paths lead to one file, and words the refusal when an output would overwrite
 * an input or another output. Each path becomes an Identity, by device and inode when stat finds
 * it and by resolved absolute path otherwise, and two identities are compared. FileClash tests
 * outputs against inputs first, then outputs against each other, and returns the first clash
 * found.
 */
#include "experiment/files/SameFile.h"

#include "experiment/files/Text.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

struct Identity {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::string Path; // when it does not exist

    bool operator==(const Identity&) const = default;
};

// The absolute path that Path names, every symbolic link resolved where it leads, also one
// that leads to no file yet (the file a write would create).
fs::path normalised(const std::string& Path)
{
    std::error_code ec;
    fs::path p = fs::absolute(Path, ec);
    if (ec)
        return fs::path(Path).lexically_normal();
    // Links are followed by hand because the last one may lead to a file that is not there yet. A
    // relative target counts from the folder of its link: /a/l leading to b gives /a/b. The limit
    // of 40 ends a loop of links.
    for (int links = 0; links < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++links) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec)
            break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(p, ec);
    if (ec)
        resolved = p;
    resolved = resolved.lexically_normal();
    // "dir/" has an empty last part; dropping it makes it equal to "dir".
    if (resolved.has_parent_path() && resolved.filename().empty())
        resolved = resolved.parent_path();
    return resolved;
}

Identity identify(const fs::path& Path)
{
    struct stat status {};
    // stat follows links, so a link and its target get the same pair. Path stays empty here, or
    // two spellings of one file would differ.
    if (::stat(Path.c_str(), &status) == 0)
        return {true, status.st_dev, status.st_ino, {}};
    return {false, 0, 0, normalised(Path.string()).string()};
}

bool counts(const NamedFile& File)
{
    return !File.Path.empty() && File.Path != "-";
}

// Whether File is one of the files the folder output Folder writes.
bool writtenBy(const NamedFile& Folder, const NamedFile& File)
{
    if (!Folder.Writes)
        return false;
    const fs::path path = normalised(File.Path);
    return Folder.Writes(path.filename().string()) &&
           identify(path.parent_path()) == identify(Folder.Path);
}

} // namespace

bool SameFile(const std::string& A, const std::string& B)
{
    return identify(A) == identify(B);
}

std::string FileClash(const std::vector<NamedFile>& Inputs, const std::vector<NamedFile>& Outputs)
{
    for (const NamedFile& out : Outputs) {
        if (!counts(out))
            continue;
        for (const NamedFile& in : Inputs)
            if (counts(in) && (SameFile(out.Path, in.Path) || writtenBy(out, in)))
                return out.Option + " would replace " + in.Option + " '" + PrintablePath(in.Path) +
                       "'";
    }
    for (std::size_t i = 0; i < Outputs.size(); ++i)
        for (std::size_t j = 0; j < Outputs.size(); ++j) {
            const NamedFile& a = Outputs[i];
            const NamedFile& b = Outputs[j];
            if (i == j || !counts(a) || !counts(b))
                continue;
            // Every pair comes up in both orders because writtenBy is one-sided. With j < i the
            // earlier option is named first: --csv then --json gives "--csv and --json".
            if (j < i && SameFile(a.Path, b.Path))
                return b.Option + " and " + a.Option + " name the same file '" +
                       PrintablePath(a.Path) + "'";
            if (writtenBy(b, a))
                return a.Option + " '" + PrintablePath(a.Path) + "' is a file " + b.Option +
                       " writes";
        }
    return {};
}
