#include "experiment/results/ReportPage.h"

#include "experiment/files/Output.h"
#include "experiment/files/Text.h"
#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool isProgram(const std::filesystem::path& Path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(Path, ec) && ::access(Path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindReportProgram()
{
    if (const char* set = std::getenv("RENDOVA_REPORT"); set && *set)
        return set;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && isProgram(self.parent_path() / ReportProgramName))
        return (self.parent_path() / ReportProgramName).string();
    if (const char* path = std::getenv("PATH")) {
        std::string_view dirs = path;
        while (!dirs.empty()) {
            const auto colon = dirs.find(':');
            const std::string_view dir = dirs.substr(0, colon);
            if (!dir.empty() && isProgram(std::filesystem::path(dir) / ReportProgramName))
                return (std::filesystem::path(dir) / ReportProgramName).string();
            dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        }
    }
    return {};
}

std::string DrawReport(const ExperimentSummary& Summary, const std::string& Dir)
{
    const std::string json = (std::filesystem::path(Dir) / "summary.json").string();
    {
        std::ostringstream unused;
        Output file(json, "--report", unused);
        WriteJson(*file, Summary);
        if (!file.Close())
            return "cannot write '" + PrintablePath(json) + "' for --report";
    }
    const std::string program = FindReportProgram();
    if (program.empty())
        return std::string("--report needs ") + ReportProgramName +
               " (beside this program, on the PATH, or named by RENDOVA_REPORT): the summary "
               "and its chart figures are in '" +
               PrintablePath(json) + "'";
    std::cout.flush();
    std::cerr.flush();
    const std::string name = ReportProgramName;
    const std::string endOfOptions = "--";
    std::vector<char*> argv = {
        const_cast<char*>(name.c_str()), const_cast<char*>(endOfOptions.c_str()),
        const_cast<char*>(json.c_str()), const_cast<char*>(Dir.c_str()), nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
        return "cannot start " + PrintablePath(program) + ": " + std::strerror(spawned);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return "lost " + PrintablePath(program) + ": " + std::strerror(errno);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return PrintablePath(program) + " could not draw the report in '" + PrintablePath(Dir) + "' (" +
           (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                              : "signal " + std::to_string(WTERMSIG(status))) +
           ")";
}
