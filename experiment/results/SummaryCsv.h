#pragma once

#include "experiment/results/Summary.h"

#include <ostream>

// The summary as one CSV table for a spreadsheet: a row per point and figure (the
// objective first, when there is one, then every figure of the summary, its service levels
// and percentiles included) with the figure's caption and unit, its mean across the
// replications, the half-width and ends of its 95% t interval (empty where there is none)
// and the point's replications.  Numbers in the shortest form that reads back the same.
//
//   point,pits.count,figure,caption,unit,mean,half_width,ci95_low,ci95_high,replications
void WriteSummaryCsv(std::ostream& Out, const ExperimentSummary& Summary);
