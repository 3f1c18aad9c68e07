#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What an experiment asks beside its scenario, the same at every point: an objective to
// minimise or maximise, and the service levels of tally figures.  It is read with the
// scenario (its tables [objective] and [service_levels], --set and --objective), as text:
// the objective's expression is compiled against the summary's figures by
// experiment/figures/Objective.h, and the service levels' figures are looked up in the
// description by experiment/figures/Records.h.

enum class Direction : std::uint8_t { Minimise, Maximise };

// The objective: a figure of the summary ("pit_wait_mean_s"), or an expression over the
// summary's figures and the scenario's numeric parameters ("20 * pit_wait_mean_s * arrivals
// + 50000 * pits.count"), evaluated in each replication.
struct ObjectiveSpec {
    Direction Goal = Direction::Minimise;
    std::string Expression;
    // For readers: what its value is ("daily cost"; empty: "objective") and its unit.
    std::string Caption;
    std::string Unit;
    // Where the expression was given ("FILE:LINE:COLUMN", "--objective"), for messages.
    std::string Place;
    bool operator==(const ObjectiveSpec& Other) const
    {
        return Goal == Other.Goal && Expression == Other.Expression && Caption == Other.Caption &&
               Unit == Other.Unit;
    }
};

// What a tally figure's service level asks of each replication: the share of its
// observations above each limit (in the figure's unit) and its percentiles (each from 0 to
// 100, excluded).
struct ServiceLevel {
    std::string Figure; // the tally's name: "pit_wait"
    std::vector<double> Above;
    std::vector<double> Percentiles;
    std::string Place;
    bool operator==(const ServiceLevel& Other) const
    {
        return Figure == Other.Figure && Above == Other.Above && Percentiles == Other.Percentiles;
    }
};

struct Question {
    std::optional<ObjectiveSpec> Objective;
    // By their figures' names.
    std::vector<ServiceLevel> ServiceLevels;
    // For a selection of the best point: the indifference zone, in the objective's unit, and
    // the confidence, in per cent.  Unset: the command line's, or the defaults.
    std::optional<double> Indifference;
    std::optional<double> Confidence;

    [[nodiscard]] bool Empty() const noexcept
    {
        return !Objective && ServiceLevels.empty() && !Indifference && !Confidence;
    }
    // The same question, wherever each was given.
    bool operator==(const Question&) const = default;
};

// A question the model cannot answer (an objective that does not compile, a service level of
// no tally figure): one line naming where it was given and the cause.
class QuestionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The tables of a scenario file that hold the question, not parameters.
inline constexpr const char* ObjectiveTable = "objective";
inline constexpr const char* ServiceLevelsTable = "service_levels";
