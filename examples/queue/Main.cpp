// queue: replications of an M/M/c queue on the experiment engine.  What the queue takes,
// what one replication yields and how it is built are described in Description.cpp; the
// engine gives it every option of scenarios, sweeps, shards and merge, reports and progress.

#include "Description.h"

#include "experiment/tool/Tool.h"

int main(int argc, char** argv)
{
    return ExperimentMain(QueueDescription(), argc, argv);
}
