#pragma once

#include <ostream>
#include <string>
#include <vector>

// The whole of rendova-batch: parses Args (without the program name), runs the
// replications and writes the outputs; Args starting with "merge" are handed to
// RunMerge (experiment/Merge.h).  Out stands for standard output; errors and the
// progress bar (only when Progress is set) go to Err.  Returns the exit status: 0 done,
// 1 a replication failed or an output could not be written, 2 a bad command line.
int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress);
