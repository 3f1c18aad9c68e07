#include "experiment/results/ReportPage.h"

#include "experiment/files/Text.h"
#include "experiment/results/Csv.h"
#include "experiment/results/SummaryJson.h"
#include "experiment/results/SummaryText.h"
#include "persistence/FileOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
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

bool IsDrawnReportFile(std::string_view Name)
{
    return Name == "index.html" || Name.ends_with(".svg") || Name.ends_with(".png");
}

bool IsReportFile(std::string_view Name)
{
    return Name == "summary.json" || IsDrawnReportFile(Name);
}

ReportOutcome DrawReport(const ExperimentSummary& Summary, const std::string& Folder,
                         const std::string& Dir, const std::atomic<bool>* Stop)
{
    const std::string shown = (std::filesystem::path(Dir) / "summary.json").string();
    const std::string json = (std::filesystem::path(Folder) / "summary.json").string();
    {
        auto cannot = [&](const std::string& Cause) {
            return ReportOutcome{
                "cannot write '" + PrintablePath(shown) + "' for --report: " + Cause, false};
        };
        std::optional<tFileOutput> file;
        try {
            file.emplace(json);
        } catch (const tFileOutputError& e) {
            return cannot(e.Cause);
        }
        std::ostream out(&file->Buffer());
        WriteJson(out, Summary);
        if (!file->Commit())
            return cannot(file->Cause());
    }
    const std::string program = FindReportProgram();
    if (program.empty())
        return {std::string("--report needs ") + ReportProgramName +
                    " (beside this program, on the PATH, or named by RENDOVA_REPORT): the "
                    "summary and its chart figures are in '" +
                    PrintablePath(shown) + "'",
                true};
    std::cout.flush();
    std::cerr.flush();
    const std::string name = ReportProgramName;
    const std::string as = "--as";
    const std::string endOfOptions = "--";
    std::vector<char*> argv = {const_cast<char*>(name.c_str()),
                               const_cast<char*>(as.c_str()),
                               const_cast<char*>(Dir.c_str()),
                               const_cast<char*>(endOfOptions.c_str()),
                               const_cast<char*>(json.c_str()),
                               const_cast<char*>(Folder.c_str()),
                               nullptr};
    pid_t child = 0;
    const int spawned =
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0)
        return {"cannot start " + PrintablePath(program) + ": " + std::strerror(spawned), false};
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return {"lost " + PrintablePath(program) + ": " + std::strerror(errno), false};
        if (Stop && Stop->load()) {
            ::kill(child, SIGTERM);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
                ;
            return {"stopped while " + PrintablePath(program) + " drew the report", false};
        }
        ::usleep(10000);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return {PrintablePath(program) + " could not draw the report in '" + PrintablePath(Dir) +
                "' (" +
                (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status))) +
                ")",
            false};
}
