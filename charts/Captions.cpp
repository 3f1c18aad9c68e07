#include "charts/Captions.h"

#include <array>
#include <charconv>

namespace {

struct Entry {
    const char* Key;
    const char* Title;
    const char* Unit;
};

constexpr const char* locomotives = "locomotives";
constexpr const char* seconds = "s";
constexpr const char* shareOfTime = "share of time";

constexpr std::array<Entry, 8> entries = {{
    {"arrivals", "Arrivals", locomotives},
    {"departures", "Departures", locomotives},
    {"present", "Locomotives present at the end", locomotives},
    {"in_depot_mean_s", "Mean time in the depot", seconds},
    {"in_depot_max_s", "Longest time in the depot", seconds},
    {"pit_wait_mean_s", "Mean wait for a pit", seconds},
    {"pit_wait_max_s", "Longest wait for a pit", seconds},
    {"waiting_mean", "Mean number waiting for a pit", locomotives},
}};

} // namespace

MetricCaption CaptionOf(const std::string& Key)
{
    for (const Entry& e : entries)
        if (Key == e.Key)
            return {e.Title, e.Unit};
    if (Key == "table_util")
        return {"Busy share of the transfer table", shareOfTime};
    // pitN_util
    constexpr std::string_view prefix = "pit";
    constexpr std::string_view suffix = "_util";
    if (Key.size() > prefix.size() + suffix.size() && Key.starts_with(prefix) &&
        Key.ends_with(suffix)) {
        const char* first = Key.data() + prefix.size();
        const char* last = Key.data() + Key.size() - suffix.size();
        int pit = 0;
        const auto [end, ec] = std::from_chars(first, last, pit);
        if (ec == std::errc() && end == last)
            return {"Busy share of pit " + std::to_string(pit), shareOfTime};
    }
    return {Key, ""};
}
