// The program: the depot window and its event loop.

#include "app/Main.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetApplicationTitle();
    TMainForm MainForm;
    MainForm.show();
    return QApplication::exec();
}
