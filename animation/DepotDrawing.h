#pragma once

#include "animation/Toolkit.h"

#include <cstdint>

// The static layout of the depot: the four pits with their tracks and numbers, the entry
// and exit tracks, the labels and the transfer table's runway, drawn in this order with a
// black pen (the runway last, over the ends of the tracks).  Leaves the brush solid gray.
void DrawDepot(Canvas& Canvas);

// A track from X1 to X2 at height Y: two lines, at Y - 2 and Y + 2.
void DrawTrack(Canvas& Canvas, std::int32_t X1, std::int32_t X2, std::int32_t Y);
