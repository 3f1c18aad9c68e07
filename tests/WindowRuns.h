// The window's experiments as the window tests run them: started from the pane, the window's
// events handled until the experiment has ended.
#pragma once

#include "window/ExperimentPane.h"

#include <QApplication>

// Runs Pane's experiment and handles the window's events until its Finished (which it sets).
inline void RunExperimentToEnd(ExperimentPane& Pane)
{
    bool ended = false;
    Pane.Finished = [&] { ended = true; };
    Pane.RunBtnClick();
    while (!ended)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}
