#include "experiment/tool/Tool.h"
#include "model/DepotDescription.h"

int main(int argc, char** argv)
{
    return ExperimentMain(DepotDescription(), argc, argv);
}
