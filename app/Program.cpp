// The program: the object stream's class register and the Petri-net loader, the command
// line (a scenario), then the depot window and its event loop.

#include "app/Arguments.h"
#include "app/Main.h"
#include "kernel/Persistent.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>

int main(int argc, char** argv)
{
    // The register's numbering does not depend on this order: every framework class has
    // its place reserved.
    RegisterKernelClasses();
    RegisterNetClasses();
    RegisterRandomClasses();
    InstallPetriNetLoader();
    QApplication application(argc, argv);
    SetApplicationTitle();
    // The toolkit has taken its own options out of argv.
    const WindowArguments arguments = ParseWindowArguments({argv + 1, argv + argc});
    if (arguments.Exit) {
        if (*arguments.Exit == 0) {
            std::cout << arguments.Message;
        } else {
            std::cerr << "rendova: " << arguments.Message << '\n';
            QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                                  QString::fromStdString(arguments.Message));
        }
        return *arguments.Exit;
    }
    TMainForm MainForm(arguments.Scenario);
    MainForm.show();
    return QApplication::exec();
}
