#pragma once

#include "animation/Toolkit.h"

#include <cstdint>

// The static layout of the depot: the pits with their tracks and numbers (PitCount of
// them, 50 pixels apart), the entry and exit tracks, the labels and the transfer table's
// runway over its TablePositions(PitCount) positions, drawn in this order with a black pen
// (the runway last, over the ends of the tracks).  Everything is Top pixels lower than in
// the standard picture (four pits, Top 0).  Leaves the brush solid gray.
void DrawDepot(Canvas& Canvas, std::int32_t PitCount = 4, std::int32_t Top = 0);

// The lowest pixel row of the picture of a depot with PitCount pits: the runway's bottom
// edge (512 for four pits), before any shift.
[[nodiscard]] std::int32_t PictureBottom(std::int32_t PitCount) noexcept;

// A track from X1 to X2 at height Y: two lines, at Y - 2 and Y + 2.
void DrawTrack(Canvas& Canvas, std::int32_t X1, std::int32_t X2, std::int32_t Y);
