#pragma once

#include "blocks/Flow.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Where a picture of a block model puts its blocks and routes: the diagram laid out once from
// the model's structure (by Graphviz's dot, left to right, as rendova-flow --draw lays it out;
// in one row when dot cannot), in points with y growing downward from the top left corner.

struct PlacedPoint {
    double X = 0.0;
    double Y = 0.0;
};

// A block's box: its centre and size.
struct PlacedBlock {
    PlacedPoint Centre;
    double Width = 0.0;
    double Height = 0.0;
};

enum class RouteKind : std::uint8_t {
    Route,    // an entity's way on, an arrow
    Lost,     // where a full queue or server sends the entities it cannot take, an arrow
    Resource, // a seize or a release joined to its resource, no arrow
};

// A line between two blocks: a cubic Bezier curve (its start, then three points a piece),
// and the arrow's tip beyond its end when it has one.
struct PlacedRoute {
    std::size_t From = 0;
    std::size_t To = 0;
    RouteKind Kind = RouteKind::Route;
    std::vector<PlacedPoint> Curve;
    bool Arrow = false;
    PlacedPoint Tip;
};

struct BlockPlacement {
    double Width = 0.0;
    double Height = 0.0;
    // By block index, in the model's order.
    std::vector<PlacedBlock> Blocks;
    std::vector<PlacedRoute> Routes;
};

// Boxes of BoxWidth by BoxHeight points.
[[nodiscard]] BlockPlacement PlaceBlocks(const FlowModel& Model, double BoxWidth, double BoxHeight);
