// The program: the object stream's class register, then the depot window and its event
// loop.

#include "app/Main.h"
#include "kernel/Persistent.h"
#include "random/Distributions.h"

#include <QApplication>

int main(int argc, char** argv)
{
    RegisterKernelClasses();
    RegisterRandomClasses();
    QApplication application(argc, argv);
    SetApplicationTitle();
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
