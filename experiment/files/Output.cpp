#include "experiment/files/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

Output::Output(const std::string& Path, const char* Option, std::ostream& Stdout) : path(Path)
{
    if (Path.empty())
        return;
    if (Path == "-") {
        stream = &Stdout;
        return;
    }
    std::error_code ec;
    const auto status = std::filesystem::status(Path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        partPath.clear();
    else
        partPath = Path + ".part";
    const std::string& opened = partPath.empty() ? Path : partPath;
    file = std::make_unique<std::ofstream>(opened, std::ios::binary | std::ios::trunc);
    if (!*file)
        throw OutputError("cannot write '" + Path + "' for " + Option + ": " +
                          std::strerror(errno));
    stream = file.get();
}

Output::~Output()
{
    if (file && !partPath.empty()) {
        file->close();
        std::remove(partPath.c_str());
    }
}

bool Output::Close() noexcept
{
    if (!stream)
        return true;
    try {
        stream->flush();
        bool ok = static_cast<bool>(*stream);
        if (file) {
            file->close();
            ok = ok && !file->fail();
            if (ok && !partPath.empty())
                ok = std::rename(partPath.c_str(), path.c_str()) == 0;
            if (ok)
                partPath.clear();
            file.reset();
        }
        stream = nullptr;
        return ok;
    } catch (...) {
        return false;
    }
}
