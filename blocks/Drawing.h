#pragma once

#include "blocks/Flow.h"

#include <string>

// A block model as a Graphviz graph (dot's language), for a picture of its diagram: each
// block a node of a shape by its kind, labelled with its name, its kind and its main
// settings; each route an arrow (a branch's labelled with its chance or condition, a lost
// route dashed), and each seize and release joined to its resource by a dotted line.
[[nodiscard]] std::string FlowDot(const FlowModel& Model);
