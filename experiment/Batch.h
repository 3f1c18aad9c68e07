#pragma once

#include "experiment/ChartData.h"
#include "experiment/Summary.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Writes the report of a finished experiment into the directory Dir, which exists: the
// summary and the charts of every point (Charts[i] belongs to Summary.Points[i]).  Raises
// std::exception when it cannot.
using ReportWriter = std::function<void(const std::string& Dir, const BatchSummary& Summary,
                                        const std::vector<PointCharts>& Charts)>;

// The whole of rendova-batch: parses Args (without the program name), runs the
// replications and writes the outputs; Args starting with "merge" are handed to
// RunMerge (experiment/Merge.h).  Out stands for standard output; errors and the
// progress bar (only when Progress is set) go to Err; --report goes to Report, and is
// refused as a bad command line without one.  Returns the exit status: 0 done, 1 a
// replication failed or an output could not be written, 2 a bad command line.
int RunBatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             bool Progress, const ReportWriter& Report = {});
