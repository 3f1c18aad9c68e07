#pragma once

// Counts heap allocations made by this process (the benchmark binary that includes
// CountingNew.cpp), so a benchmark can report allocations per item.
#include <cstddef>

std::size_t AllocationCount() noexcept;
// Largest number of bytes live at once since the last ResetPeakBytes.
std::size_t PeakLiveBytes() noexcept;
std::size_t LiveBytes() noexcept;
void ResetPeakBytes() noexcept;
