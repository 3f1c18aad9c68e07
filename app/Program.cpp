// The program: the object stream's class register and the Petri-net loader, the command
// line (a scenario), then the depot window and its event loop.  Without a display the
// command line is still read (--help, errors), and the program says in one line why no
// window opens.

#include "app/Arguments.h"
#include "app/Main.h"
#include "kernel/Persistent.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

// Whether Qt has a platform to open the window on: a display, or one named by the
// environment or the command line (-platform).
bool hasDisplay(int Argc, char** Argv)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    for (int i = 1; i < Argc; ++i)
        if (std::string_view(Argv[i]) == "-platform")
            return true;
    return false;
}

// The usage on standard output, or the one-line error on standard error and, with a
// window toolkit, in a message box; Arguments.Exit is the program's status.
int end(const WindowArguments& Arguments, bool Box)
{
    if (*Arguments.Exit == 0) {
        std::cout << Arguments.Message;
    } else {
        std::cerr << "rendova: " << Arguments.Message << '\n';
        if (Box)
            QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                                  QString::fromStdString(Arguments.Message));
    }
    return *Arguments.Exit;
}

} // namespace

int main(int argc, char** argv)
{
    // The register's numbering does not depend on this order: every framework class has
    // its place reserved.
    RegisterKernelClasses();
    RegisterNetClasses();
    RegisterRandomClasses();
    InstallPetriNetLoader();
    if (!hasDisplay(argc, argv)) {
        const WindowArguments arguments = ParseWindowArguments({argv + 1, argv + argc});
        if (arguments.Exit)
            return end(arguments, false);
        std::cerr << "rendova: no display here, the window cannot open (rendova-batch runs the "
                     "depot without one)\n";
        return 1;
    }
    QApplication application(argc, argv);
    SetApplicationTitle();
    // The toolkit has taken its own options out of argv.
    const WindowArguments arguments = ParseWindowArguments({argv + 1, argv + argc});
    if (arguments.Exit)
        return end(arguments, true);
    TMainForm MainForm(arguments.Scenario);
    MainForm.show();
    return QApplication::exec();
}
