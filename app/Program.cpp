// The program: the object stream's class register and the Petri-net loader, the command
// line (a scenario), then the depot window (with --model-window the depot in the window
// every model gets, with its picture) and its event loop.  Without a display the
// command line is still read (--help, errors), and the program says in one line why no
// window opens.

#include "app/Arguments.h"
#include "app/DepotPicture.h"
#include "app/Main.h"
#include "kernel/Persistent.h"
#include "model/DepotDescription.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"
#include "window/ModelWindow.h"
#include "window/ScenarioForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <iostream>

namespace {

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
    if (!HasDisplay(argc, argv)) {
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
    if (arguments.ModelWindow) {
        ModelWindow window(DepotDescription(), {[] { return std::make_unique<DepotPicture>(); }});
        window.Form->Show(::Scenario::Of(DepotParameters(), arguments.Scenario),
                          arguments.File.empty()
                              ? QStringLiteral("standard")
                              : QFileInfo(QString::fromStdString(arguments.File)).fileName());
        window.Form->Ask(arguments.Asked);
        window.show();
        return QApplication::exec();
    }
    TMainForm MainForm(arguments.Scenario, arguments.File, arguments.Asked);
    MainForm.show();
    return QApplication::exec();
}
