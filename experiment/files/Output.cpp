#include "experiment/files/Output.h"

#include "experiment/files/Text.h"
#include "persistence/FileOutput.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string cannotWrite(const std::string& Path, const std::string& Option,
                        const std::string& Cause)
{
    return "cannot write '" + PrintablePath(Path) + "'" + (Option.empty() ? "" : " for " + Option) +
           ": " + Cause;
}

} // namespace

struct OutputSet::File {
    std::string Path;
    std::string Option;
    std::unique_ptr<tFileOutput> Out; // null for standard output
    std::unique_ptr<std::ostream> Stream;
    std::ostream* Std = nullptr;

    [[nodiscard]] bool Failed() const noexcept { return Out ? Out->Failed() : Std->fail(); }
    [[nodiscard]] std::string Problem() const
    {
        if (!Out)
            return "cannot write standard output for " + Option;
        return cannotWrite(Path, Option, Out->Cause());
    }
};

struct OutputSet::Folder {
    std::string Dir;
    std::string Option;
    std::string Temporary;
    bool Existed = false;
    std::string Failure;

    ~Folder()
    {
        if (!Temporary.empty()) {
            std::error_code ignored;
            fs::remove_all(Temporary, ignored);
        }
    }

    // Moves the temporary folder's files into Dir; "" or the failure.
    std::string Commit()
    {
        std::error_code ec;
        if (!Existed) {
            fs::rename(Temporary, Dir, ec);
            if (!ec) {
                Temporary.clear();
                return {};
            }
            // The folder was made meanwhile: its files are moved in one by one.
            fs::create_directories(Dir, ec);
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(Temporary, ec)) {
            const fs::path to = fs::path(Dir) / entry.path().filename();
            fs::rename(entry.path(), to, ec);
            if (ec)
                return cannotWrite(to.string(), Option, ec.message());
        }
        if (ec)
            return cannotWrite(Dir, Option, ec.message());
        fs::remove_all(Temporary, ec);
        Temporary.clear();
        return {};
    }
};

OutputSet::OutputSet() = default;
OutputSet::~OutputSet() = default;

std::ostream& OutputSet::Open(const std::string& Path, const std::string& Option,
                              std::ostream& Stdout)
{
    if (Path == "-") {
        auto file = std::make_unique<File>();
        file->Path = Path;
        file->Option = Option;
        file->Std = &Stdout;
        files.push_back(std::move(file));
        return Stdout;
    }
    return Open(Path, Option);
}

std::ostream& OutputSet::Open(const std::string& Path, const std::string& Option)
{
    auto file = std::make_unique<File>();
    file->Path = Path;
    file->Option = Option;
    try {
        file->Out = std::make_unique<tFileOutput>(Path);
    } catch (const tFileOutputError& e) {
        throw OutputError(cannotWrite(Path, Option, e.Cause));
    }
    file->Stream = std::make_unique<std::ostream>(&file->Out->Buffer());
    file->Std = file->Stream.get();
    files.push_back(std::move(file));
    return *files.back()->Std;
}

std::string OutputSet::OpenFolder(const std::string& Dir, const std::string& Option)
{
    auto folder = std::make_unique<Folder>();
    folder->Dir = Dir;
    folder->Option = Option;
    std::error_code ec;
    const fs::path dir = fs::path(Dir).lexically_normal();
    folder->Existed = fs::is_directory(dir, ec);
    if (!folder->Existed && fs::exists(fs::symlink_status(dir, ec)))
        throw OutputError(cannotWrite(Dir, Option, std::strerror(ENOTDIR)));
    fs::path parent = folder->Existed ? dir : dir.parent_path();
    if (parent.empty())
        parent = ".";
    fs::create_directories(parent, ec);
    if (ec)
        throw OutputError(cannotWrite(Dir, Option, ec.message()));
    std::string name = (folder->Existed ? fs::path("report") : dir.filename()).string();
    std::string pattern = (parent / (name.substr(0, 200) + ".part.XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw OutputError(cannotWrite(Dir, Option, std::strerror(errno)));
    folder->Temporary = pattern;
    folders.push_back(std::move(folder));
    return pattern;
}

bool OutputSet::Failed() const noexcept
{
    for (const auto& f : files)
        if (f->Failed())
            return true;
    return false;
}

std::string OutputSet::Problem() const
{
    for (const auto& f : files)
        if (f->Failed())
            return f->Problem();
    return {};
}

std::vector<std::pair<std::string, std::string>> OutputSet::Streamed() const
{
    std::vector<std::pair<std::string, std::string>> streamed;
    for (const auto& f : files)
        if (!f->Out || f->Out->InPlace())
            streamed.emplace_back(f->Option, f->Path);
    return streamed;
}

std::string OutputSet::Finish()
{
    std::string problem;
    for (const auto& f : files) {
        if (f->Out)
            f->Out->Finish();
        else
            f->Std->flush();
        if (problem.empty() && f->Failed())
            problem = f->Problem();
    }
    if (!problem.empty())
        Discard();
    return problem;
}

std::string OutputSet::Commit()
{
    std::string problem = Finish();
    if (!problem.empty())
        return problem;
    for (const auto& f : files)
        if (f->Out && !f->Out->Commit() && problem.empty())
            problem = f->Problem();
    for (const auto& d : folders)
        if (std::string failed = problem.empty() ? d->Commit() : std::string(); !failed.empty())
            problem = std::move(failed);
    if (!problem.empty())
        Discard();
    return problem;
}

void OutputSet::Discard() noexcept
{
    for (const auto& f : files)
        if (f->Out)
            f->Out->Discard();
    folders.clear();
}
