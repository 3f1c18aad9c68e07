#include "experiment/results/SummaryCsv.h"

#include "experiment/files/Text.h"
#include "experiment/results/Csv.h"

#include <cmath>
#include <string>

namespace {

std::string number(double Value)
{
    return std::isfinite(Value) ? ShortestNumber(Value) : std::string();
}

} // namespace

void WriteSummaryCsv(std::ostream& Out, const ExperimentSummary& Summary)
{
    Out << "point";
    for (const std::string& key : Summary.SweepKeys)
        Out << ',' << CsvField(key);
    Out << ",figure,caption,unit,mean,half_width,ci95_low,ci95_high,replications\n";
    const auto metrics = Summary.Figures();
    for (std::size_t i = 0; i < Summary.Points.size(); ++i) {
        const PointResult& point = Summary.Points[i];
        auto row = [&](const std::string& Key, const std::string& Caption, const std::string& Unit,
                       const MeanInterval& S) {
            Out << i + 1;
            for (const std::string& value : point.Values)
                Out << ',' << CsvField(value);
            Out << ',' << CsvField(Key) << ',' << CsvField(Caption) << ',' << CsvField(Unit) << ','
                << number(S.Mean) << ',' << number(S.HalfWidth) << ','
                << number(S.Mean - S.HalfWidth) << ',' << number(S.Mean + S.HalfWidth) << ','
                << point.Records.size() << '\n';
        };
        if (Summary.Goal) {
            const ObjectiveSpec& spec = Summary.Goal->Spec();
            row(ObjectiveKey, Summary.Goal->Caption(), spec.Unit,
                Summarize(ObjectiveColumn(Summary, point)));
        }
        for (const Metric& m : metrics)
            row(m.Key, m.Caption, m.Unit, Across(point, m));
    }
}
