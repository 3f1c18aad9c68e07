#include "experiment/scenario/Sweep.h"

#include "experiment/files/Text.h"

namespace {

[[noreturn]] void refuse(const std::string& Argument, const std::string& Cause)
{
    throw ScenarioError("--sweep " + Printable(Argument) + ": " + Cause);
}

} // namespace

SweepAxis ParseSweep(const std::vector<Parameter>& Parameters, const std::string& Argument)
{
    const auto eq = Argument.find('=');
    if (eq == std::string::npos || eq == 0)
        refuse(Argument, "expected KEY=V1,V2,...");
    SweepAxis axis;
    axis.Key = Argument.substr(0, eq);
    if (!IsScenarioKey(Parameters, axis.Key))
        refuse(Argument, "unknown key '" + Printable(axis.Key) + "'");
    int depth = 0;
    char quote = 0;
    std::string value;
    auto push = [&] {
        if (value.empty())
            refuse(Argument, "empty value");
        axis.Values.push_back(value);
        value.clear();
    };
    for (std::size_t i = eq + 1; i < Argument.size(); ++i) {
        const char c = Argument[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++depth;
        } else if (c == ']') {
            --depth;
        } else if (c == ',' && depth == 0) {
            push();
            continue;
        }
        value += c;
    }
    push();
    return axis;
}

std::vector<SweepPoint> SweepGrid(const std::vector<SweepAxis>& Axes)
{
    for (std::size_t a = 0; a < Axes.size(); ++a)
        for (std::size_t b = 0; b < a; ++b)
            if (Axes[a].Key == Axes[b].Key)
                throw ScenarioError("--sweep " + Printable(Axes[a].Key) + ": swept twice");
    std::vector<SweepPoint> points(1);
    for (const SweepAxis& axis : Axes) {
        std::vector<SweepPoint> grown;
        grown.reserve(points.size() * axis.Values.size());
        for (const SweepPoint& p : points)
            for (const std::string& v : axis.Values) {
                SweepPoint q = p;
                q.Values.push_back(v);
                q.Overrides.push_back({axis.Key + "=" + v, "--sweep"});
                grown.push_back(std::move(q));
            }
        points = std::move(grown);
    }
    return points;
}
