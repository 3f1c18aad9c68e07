/*
 * Compiles an objective's expression with muParser and evaluates it for single replications. The
 * constructor collects the names in the expression, ties each to a metric or a numeric parameter,
 * and binds it to a slot in an array of doubles. Evaluate fills those slots from a record and a
 * scenario, then runs the parser. The names, their sources and the slots share one index, and a
 * lock guards the slots, which all calls use.
 */
#include "experiment/figures/Objective.h"

#include "experiment/files/Text.h"

#include <muParser.h>

#include <algorithm>
#include <cmath>
#include <limits>

struct Objective::Parser {
    mu::Parser Expression;
    // Each name's value, bound to the parser by address.
    std::vector<double> Values;
};

namespace {

// Names as the summary writes its figures and the scenario its keys: letters, digits, '_'
// and the '.' of a table's key.
constexpr const char* nameChars =
    "0123456789_.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool numeric(const Parameter& P)
{
    return P.Type == ParameterType::Number || P.Type == ParameterType::Integer;
}

} // namespace

Objective::Objective(ObjectiveSpec Spec, const std::vector<Metric>& Metrics,
                     const std::vector<Parameter>& Parameters)
    : spec(std::move(Spec)), parser(std::make_unique<Parser>())
{
    const std::string place = spec.Place.empty() ? "the objective" : spec.Place;
    // Always throws, so the code after a call to it can rely on the condition having held.
    auto refuse = [&](const std::string& Cause) { throw QuestionError(place + ": " + Cause); };
    if (spec.Expression.find_first_not_of(" \t") == std::string::npos)
        refuse("the objective needs an expression");
    mu::Parser& p = parser->Expression;
    std::vector<std::string> used;
    try {
        // Must come before the expression is read: without '.' among the name characters,
        // "pits.count" would not be taken as one name.
        p.DefineNameChars(nameChars);
        p.SetExpr(spec.Expression);
        // Parses the expression, collecting the names it uses without their values.
        for (const auto& [name, unused] : p.GetUsedVar())
            used.push_back(name);
    } catch (const mu::Parser::exception_type& e) {
        refuse("the objective " + Printable(spec.Expression) +
               " does not parse: " + Printable(e.GetMsg(), 200));
    }
    // GetUsedVar gives the names in alphabetical order; keep the order of the expression.
    std::sort(used.begin(), used.end(), [&](const std::string& a, const std::string& b) {
        return spec.Expression.find(a) < spec.Expression.find(b);
    });
    // Sized once, before any binding: the parser keeps the addresses of these elements, and a
    // later reallocation would leave them dangling.
    parser->Values.assign(used.size(), 0.0);
    for (std::size_t i = 0; i < used.size(); ++i) {
        const std::string& name = used[i];
        const auto metric = std::find_if(Metrics.begin(), Metrics.end(),
                                         [&](const Metric& m) { return m.Key == name; });
        const auto parameter =
            std::find_if(Parameters.begin(), Parameters.end(),
                         [&](const Parameter& pm) { return pm.Key == name && numeric(pm); });
        // A metric wins over a parameter of the same key. Both vectors grow by one in either
        // branch, which keeps them in step with used; an empty function marks a parameter.
        if (metric != Metrics.end()) {
            metricOf.push_back(metric->Get);
            parameterOf.push_back(Scenario::npos);
        } else if (parameter != Parameters.end()) {
            metricOf.emplace_back();
            parameterOf.push_back(static_cast<std::size_t>(parameter - Parameters.begin()));
        } else {
            refuse("unknown name '" + Printable(name) + "' in the objective " +
                   Printable(spec.Expression) +
                   ": it is neither a figure of the summary nor a numeric parameter");
        }
        p.DefineVar(name, &parser->Values[i]);
    }
    names = std::move(used);
    // A trial run with every value 0 brings out errors that parsing alone does not raise; the
    // result itself is dropped.
    try {
        (void)p.Eval();
    } catch (const mu::Parser::exception_type& e) {
        refuse("the objective " + Printable(spec.Expression) +
               " cannot be evaluated: " + Printable(e.GetMsg(), 200));
    }
}

// Defined here because the unique_ptr needs the complete Parser to delete it.
Objective::~Objective() = default;

double Objective::Evaluate(const Record& R, const Scenario& Values) const
{
    // Held until the result is computed, or another thread could overwrite the slots between
    // filling and evaluating.
    const std::lock_guard lock(evaluating);
    for (std::size_t i = 0; i < names.size(); ++i) {
        double value = std::numeric_limits<double>::quiet_NaN();
        if (metricOf[i]) {
            value = metricOf[i](R);
        } else {
            // Found by position, so Values must list its parameters in the order the constructor
            // was given.
            const ParameterValue& v = Values.At(parameterOf[i]);
            const auto& plain = std::get<ScenarioValue>(v);
            if (const auto* n = std::get_if<double>(&plain))
                value = *n;
            else if (const auto* k = std::get_if<std::int64_t>(&plain))
                value = static_cast<double>(*k);
        }
        // One missing value decides the result, even if it stands in a branch of a ? b : c that
        // would not be chosen.
        if (!std::isfinite(value))
            return std::numeric_limits<double>::quiet_NaN();
        parser->Values[i] = value;
    }
    try {
        const double result = parser->Expression.Eval();
        // An infinite result, too, is reported as no value.
        return std::isfinite(result) ? result : std::numeric_limits<double>::quiet_NaN();
    } catch (const mu::Parser::exception_type&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string Objective::Caption() const
{
    std::string caption = spec.Caption.empty() ? std::string("objective") : spec.Caption;
    if (!caption.empty())
        caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    return spec.Unit.empty() ? caption : caption + " (" + spec.Unit + ")";
}

std::string Objective::Text() const
{
    return std::string(Minimise() ? "minimise " : "maximise ") + spec.Expression;
}

int DecimalsFor(double Typical) noexcept
{
    // The logarithm of 0 is minus infinity, which has no valid conversion to int.
    if (!std::isfinite(Typical) || Typical == 0.0)
        return 2;
    const int digits = static_cast<int>(std::floor(std::log10(std::fabs(Typical))));
    // 1234 has its first digit at 10^3 and gets 0 decimals, 12.3 gets 2, and 0.00001 would get 8
    // but is held to 6.
    return std::clamp(3 - digits, 0, 6);
}
