#include "experiment/tool/ProgressBar.h"

void ProgressBar::Update(std::int64_t Done)
{
    if (!on)
        return;
    const std::int64_t filled = Done * width / total;
    if (filled == shown && Done != total)
        return;
    shown = filled;
    err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
        << std::string(static_cast<std::size_t>(width - filled), ' ') << "] " << Done << '/'
        << total << std::flush;
}

void ProgressBar::Clear()
{
    if (on && shown >= 0)
        err << '\r' << std::string(80, ' ') << '\r' << std::flush;
}
