#include "experiment/Tool.h"
#include "model/Experiment.h"

int main(int argc, char** argv)
{
    return ExperimentMain(DepotDescription(), argc, argv);
}
