// The program: the object stream's class register and the Petri-net loader, then the
// depot window and its event loop.

#include "app/Main.h"
#include "kernel/Persistent.h"
#include "petri/Loader.h"
#include "petri/Persistent.h"
#include "random/Distributions.h"

#include <QApplication>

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
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
