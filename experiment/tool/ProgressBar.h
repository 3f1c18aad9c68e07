#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The progress of an experiment's replications on a terminal.

// A bar on the terminal's standard error, redrawn when it grows by a step; nothing unless On.
class ProgressBar {
public:
    ProgressBar(std::ostream& Err, bool On, std::int64_t Total) : err(Err), on(On), total(Total) {}

    // Done of the total are finished.
    void Update(std::int64_t Done);
    // The total grows to Total (a run that adds replications as it goes); never shrinks.
    void Grow(std::int64_t Total) noexcept
    {
        if (Total > total)
            total = Total;
    }
    // Wipes the bar from its line, once it was drawn.
    void Clear();

private:
    static constexpr std::int64_t width = 40;
    std::ostream& err;
    bool on;
    std::int64_t total;
    std::int64_t shown = -1;
};
