#include "experiment/tool/OutputFiles.h"

#include "experiment/files/Text.h"
#include "experiment/tool/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

void RequireWritable(const std::string& Path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(Path, ec))
        throw UsageError("cannot write '" + PrintablePath(Path) +
                         "' for --checkpoint: Is a directory");
    if (std::filesystem::exists(Path, ec) && !std::filesystem::is_regular_file(Path, ec))
        return; // written in place
    const std::string part = Path + ".part";
    std::ofstream probe(part, std::ios::binary | std::ios::trunc);
    if (!probe)
        throw UsageError("cannot write '" + PrintablePath(part) +
                         "' for --checkpoint: " + std::strerror(errno));
    probe.close();
    std::remove(part.c_str());
}

void PrepareReportDir(const std::string& Dir)
{
    std::error_code ec;
    std::filesystem::create_directories(Dir, ec);
    if (!ec && !std::filesystem::is_directory(Dir, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        throw UsageError("cannot write '" + PrintablePath(Dir) + "' for --report: " + ec.message());
}

void RequireDistinct(const std::vector<std::pair<std::string, std::string>>& Outputs)
{
    auto same = [](const std::string& A, const std::string& B) {
        std::error_code ec;
        if (std::filesystem::equivalent(A, B, ec))
            return true;
        const auto a = std::filesystem::weakly_canonical(A, ec);
        const auto b = std::filesystem::weakly_canonical(B, ec);
        return ec ? A == B : a == b;
    };
    for (std::size_t i = 0; i < Outputs.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            const auto& [optionA, pathA] = Outputs[j];
            const auto& [optionB, pathB] = Outputs[i];
            if (pathA.empty() || pathB.empty() || pathA == "-" || pathB == "-")
                continue;
            if (same(pathA, pathB))
                throw UsageError(optionA + " and " + optionB + " name the same file '" +
                                 PrintablePath(pathB) + "'");
        }
}
