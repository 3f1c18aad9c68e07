#include "blocks/Drawing.h"

#include "experiment/scenario/ScenarioFile.h"

#include <sstream>

namespace {

// Text inside a dot string.
std::string escaped(const std::string& Text)
{
    std::string out;
    for (const char c : Text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

std::string shapeOf(BlockKind Kind)
{
    switch (Kind) {
    case BlockKind::Source:
        return "invhouse";
    case BlockKind::Queue:
        return "box3d";
    case BlockKind::Resource:
        return "cylinder";
    case BlockKind::Seize:
    case BlockKind::Release:
        return "trapezium";
    case BlockKind::Delay:
        return "ellipse";
    case BlockKind::Server:
        return "box";
    case BlockKind::Branch:
        return "diamond";
    case BlockKind::Assign:
        return "note";
    case BlockKind::Sink:
        return "house";
    case BlockKind::Own:
        break;
    }
    return "octagon";
}

// A setting's value as a picture shows it: a number, or a distribution's family and its
// parameters.
std::string shown(const Parameter& P)
{
    if (P.Type != ParameterType::Distribution)
        return TomlValue(P.Default);
    const Scenario s(std::make_shared<const std::vector<Parameter>>(std::vector<Parameter>{P}));
    std::string text;
    for (const auto& [key, value] : ScenarioEntries(s, true)) {
        const std::string name = key.substr(P.Key.size() + 1);
        text += name == "distribution" ? std::get<std::string>(value)
                                       : " " + name + " " + TomlValue(value);
    }
    return text;
}

} // namespace

std::string FlowDot(const FlowModel& Model)
{
    std::ostringstream dot;
    dot << "digraph \"" << escaped(Model.Title) << "\" {\n"
        << "  rankdir=LR;\n  label=\"" << escaped(Model.Title) << "\";\n"
        << "  node [fontname=\"Helvetica\", fontsize=10];\n"
        << "  edge [fontname=\"Helvetica\", fontsize=9];\n";
    for (const BlockSpec& b : Model.Blocks) {
        std::string label =
            b.Name + "\\n" + (b.Own ? b.Own->Name : std::string(BlockKindName(b.Kind)));
        for (const BlockSetting& s : b.Settings)
            if (s.Key != "discipline" || TomlValue(s.Declared.Default) != "\"fifo\"")
                label += "\\n" + escaped(s.Key) + ": " + escaped(shown(s.Declared));
        dot << "  \"" << escaped(b.Name) << "\" [shape=" << shapeOf(b.Kind) << ", label=\"" << label
            << "\"];\n";
    }
    for (const BlockSpec& b : Model.Blocks) {
        const BlockSetting* chances = b.Find("probabilities");
        for (std::size_t k = 0; k < b.To.size(); ++k) {
            dot << "  \"" << escaped(b.Name) << "\" -> \"" << escaped(b.To[k]) << "\"";
            std::string label;
            if (chances) {
                const auto& p = std::get<std::vector<double>>(chances->Declared.Default);
                if (k < p.size())
                    label = TomlValue(p[k]);
            } else if (!b.When.empty()) {
                label = k < b.When.size() ? b.When[k] : "otherwise";
            }
            if (!label.empty())
                dot << " [label=\"" << escaped(label) << "\"]";
            dot << ";\n";
        }
        if (!b.LostTo.empty())
            dot << "  \"" << escaped(b.Name) << "\" -> \"" << escaped(b.LostTo)
                << "\" [style=dashed, label=\"lost\"];\n";
        if (!b.Resource.empty())
            dot << "  \"" << escaped(b.Resource) << "\" -> \"" << escaped(b.Name)
                << "\" [style=dotted, arrowhead=none, constraint=false];\n";
    }
    dot << "}\n";
    return dot.str();
}
