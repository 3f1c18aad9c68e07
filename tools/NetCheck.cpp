// rendova-netcheck FILE...: for people who write Petri net files.  Each file is loaded
// into a throwaway depot simulation whose repair shop runs its net, so the depot's
// registered names (the net-driven repair shop's included) and its message form "A"
// resolve as they would in the depot, and the net is printed, or the error.
// rendova-netcheck --draw PICTURE.svg FILE draws the net instead, through Graphviz.
// A net file is untrusted input: one that is not a regular file (a FIFO, a device) or is
// larger than any net can be is refused before it is read.
#include "experiment/files/InputFile.h"
#include "experiment/files/Text.h"
#include "experiment/tool/Signals.h"
#include "kernel/Assistant.h"
#include "model/Simulacia.h"
#include "petri/Drawing.h"
#include "petri/Loader.h"
#include "petri/Net.h"
#include "petri/Print.h"
#include "tools/DrawDot.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int AllLoaded = 0;
constexpr int SomeFailed = 1;
constexpr int BadArguments = 2;

// A net file of the most transitions and places, each line a few hundred bytes, is well
// below this.
constexpr std::uintmax_t NetFileLimit = std::uintmax_t{64} << 20;

// The end of a line that refuses the command line.
constexpr const char* seeHelp = "; see rendova-netcheck --help\n";

constexpr const char* Usage =
    "usage: rendova-netcheck [--] FILE...\n"
    "       rendova-netcheck --draw PICTURE.svg [--] FILE\n"
    "Loads each Petri net file as a depot component would and prints the net, or the\n"
    "error; with --draw, draws the one net into PICTURE instead, laid out by Graphviz's\n"
    "dot, in the format its extension names (svg, png, pdf, ...).\n"
    "Exit status: 0 when every file loaded (and the picture was written), 1 otherwise,\n"
    "2 for bad arguments.\n"
    "Example: rendova-netcheck --draw repair-shop.svg model/nets/repair-shop.net\n";

// Only carries the net being checked.
class tNetProbe final : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*&) override {}
};

// A depot whose names the net may use; the probe that carries File's net belongs to it.
struct tLoaded {
    // Raises InputFileError when File cannot be a net file, EKarvel when it does not load.
    explicit tLoaded(const std::string& File) : depot(netScenario())
    {
        std::istringstream text(ReadInputFile(File, NetFileLimit));
        probe = new tNetProbe(0, File, depot.BossAgent); // the boss agent owns it
        LoadPetriNet(*probe, text);
    }
    const tMOPN& Net() const { return static_cast<const tMOPN&>(*probe->Net); }

private:
    static DepotScenario netScenario()
    {
        DepotScenario scenario;
        scenario.RepairShop = RepairShopBehaviour::Net;
        return scenario;
    }

    TSimulaciaOpravovne depot;
    tNetProbe* probe = nullptr;
};

// "rendova-netcheck: FILE: " and why File cannot be read, or the loader's error.
void refused(std::ostream& Err, const std::string& File, const std::exception& Error)
{
    if (dynamic_cast<const InputFileError*>(&Error))
        Err << "rendova-netcheck: " << File << ": " << Error.what() << '\n';
    else
        Err << Error.what() << '\n';
}

bool check(const std::string& File, std::ostream& Out, std::ostream& Err)
{
    try {
        const tLoaded loaded(File);
        Out << File << ": ";
        PrintNet(Out, loaded.Net());
    } catch (const std::exception& e) {
        refused(Err, File, e);
        return false;
    }
    return true;
}

int draw(const std::string& Picture, const std::string& File)
{
    std::ostringstream dot;
    std::int32_t transitions = 0;
    std::int32_t places = 0;
    try {
        const tLoaded loaded(File);
        WriteNetDot(dot, loaded.Net(), std::filesystem::path(File).filename().string());
        transitions = loaded.Net().VertexCount();
        places = loaded.Net().EdgeCount;
    } catch (const std::exception& e) {
        refused(std::cerr, File, e);
        return SomeFailed;
    }
    if (const std::string failure = DrawDot(dot.str(), File, Picture); !failure.empty()) {
        std::cerr << "rendova-netcheck: " << failure << '\n';
        return SomeFailed;
    }
    std::cout << Picture << ": the net of " << File << ", " << transitions << " transitions and "
              << places << " places\n";
    return AllLoaded;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing to stop but one load or drawing: a signal removes the picture's temporary and
    // ends it.
    const StopOnSignals signals("rendova-netcheck", true);
    std::vector<std::string> files;
    std::string picture;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << Usage;
            return AllLoaded;
        } else if (options && arg == "--draw") {
            if (i + 1 == argc || !picture.empty()) {
                std::cerr << "rendova-netcheck: --draw needs one PICTURE.svg" << seeHelp;
                return BadArguments;
            }
            picture = argv[++i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "rendova-netcheck: unknown option " << Printable(arg) << seeHelp;
            return BadArguments;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty() || (!picture.empty() && files.size() != 1)) {
        std::cerr << "rendova-netcheck: "
                  << (picture.empty() ? "no net file to check" : "--draw draws one net file")
                  << seeHelp;
        return BadArguments;
    }

    InstallPetriNetLoader();
    if (!picture.empty()) {
        // The picture would replace the net file it is drawn from.
        std::error_code ec;
        if (std::filesystem::equivalent(picture, files.front(), ec)) {
            std::cerr << "rendova-netcheck: --draw " << PrintablePath(picture)
                      << " is the net file " << PrintablePath(files.front()) << '\n';
            return BadArguments;
        }
        return draw(picture, files.front());
    }
    bool allLoaded = true;
    for (const std::string& file : files)
        allLoaded = check(file, std::cout, std::cerr) && allLoaded;
    return allLoaded ? AllLoaded : SomeFailed;
}
