// queue-window: the M/M/c queue in its window, from the same description as its experiment
// tool: the scenario as a form, the run with its controls and live figures, experiments.

#include "Description.h"

#include "window/Window.h"

int main(int argc, char** argv)
{
    return WindowMain(QueueDescription(), argc, argv);
}
