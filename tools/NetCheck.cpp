// rendova-netcheck FILE...: for people who write Petri net files.  Each file is loaded
// into a throwaway depot simulation, so the depot's registered names and its message form
// "A" resolve as they would in the depot, and the net is printed, or the error.
#include "kernel/Assistant.h"
#include "model/Simulacia.h"
#include "petri/Loader.h"
#include "petri/Net.h"
#include "petri/Print.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int AllLoaded = 0;
constexpr int SomeFailed = 1;
constexpr int BadArguments = 2;

constexpr const char* Usage =
    "usage: rendova-netcheck [--] FILE...\n"
    "Loads each Petri net file as a depot component would and prints the net, or the\n"
    "error. Exit status: 0 when every file loaded, 1 otherwise, 2 for bad arguments.\n";

// Only carries the net being checked.
class tNetProbe final : public tContinualAssistant {
public:
    using tContinualAssistant::tContinualAssistant;
    void ProcessMessage(tMessageForm*&) override {}
};

bool check(const std::string& File, std::ostream& Out, std::ostream& Err)
{
    TSimulaciaOpravovne depot;
    auto* probe = new tNetProbe(0, File, depot.BossAgent); // the boss agent owns it
    try {
        probe->LoadNet();
    } catch (const std::exception& e) {
        Err << e.what() << '\n';
        return false;
    }
    Out << File << ": ";
    PrintNet(Out, static_cast<const tMOPN&>(*probe->Net));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && (arg == "-h" || arg == "--help")) {
            std::cout << Usage;
            return AllLoaded;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "rendova-netcheck: unknown option " << arg << '\n' << Usage;
            return BadArguments;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << Usage;
        return BadArguments;
    }

    InstallPetriNetLoader();
    bool allLoaded = true;
    for (const std::string& file : files)
        allLoaded = check(file, std::cout, std::cerr) && allLoaded;
    return allLoaded ? AllLoaded : SomeFailed;
}
