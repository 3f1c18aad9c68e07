// shop: replications of the small savable shop (ShopModel.h) on the experiment engine, with
// checkpoints; its description is in Description.cpp.

#include "Description.h"

#include "experiment/tool/Tool.h"

int main(int argc, char** argv)
{
    return ExperimentMain(ShopDescription(), argc, argv);
}
