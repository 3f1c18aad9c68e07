#include "petri/Print.h"

#include "kernel/Agent.h"
#include "kernel/Simulation.h"
#include "petri/Net.h"

#include <ostream>
#include <string>

namespace {

template <std::size_t N>
std::string_view tokenOf(auto Kind, const std::string_view (&Tokens)[N])
{
    const auto value = static_cast<std::size_t>(Kind);
    return value < N ? Tokens[value] : std::string_view("unset");
}

void printPlace(std::ostream& Out, const tMOPN& Net, std::int32_t Number)
{
    const tEdge& edge = *Net.Edge(Number);
    Out << "  place " << Number << " -> transition " << edge.Target;
    if (edge.Target < 1 || edge.Target > Net.VertexCount())
        Out << " (no such transition)";
    Out << ": " << tokenOf(edge.PlaceKind, PlaceKindTokens);
    if (edge.Component || edge.ComponentValue) {
        const std::string name = RegisteredName(Net, edge.Component, edge.ComponentValue);
        Out << ", component " << (name.empty() ? "?" : name) << " (" << edge.ComponentValue << ")";
    } else {
        Out << ", no component";
    }
    Out << ", A " << edge.ParamA << ", B " << edge.ParamB << ", "
        << tokenOf(edge.EdgeKind, EdgeKindTokens) << ", C " << edge.ParamC;
    if (const tFormType* form = edge.FormType.get()) {
        Out << ", form " << form->Spec << " (letter " << form->Letter << ", number " << form->Number
            << ", ";
        if (form->Form)
            Out << "message form \"" << form->Form->FormName << "\")";
        else
            Out << "no message form)";
    } else {
        Out << ", no form";
    }
    Out << '\n';
}

} // namespace

std::string RegisteredName(const tMOPN& Net, const tSimComponent* Component, std::int32_t Value)
{
    if (!Net.Owner || !Net.Owner->Simulation)
        return "";
    for (const auto& entry : Net.Owner->Simulation->AddressList)
        if (entry->Component == Component && entry->Value == Value)
            return entry->Name;
    return "";
}

std::string ValueName(const tMOPN& Net, std::int32_t Value)
{
    return RegisteredName(Net, nullptr, Value);
}

void PrintNet(std::ostream& Out, const tMOPN& Net)
{
    const std::int32_t V = Net.VertexCount();
    Out << V << (V == 1 ? " transition, " : " transitions, ") << Net.EdgeCount
        << (Net.EdgeCount == 1 ? " place\n" : " places\n");
    std::int32_t owned = 0;
    for (std::int32_t v = 1; v <= V; ++v) {
        const tVertex& vertex = *Net.Vertex(v);
        Out << "transition " << v << ": " << tokenOf(vertex.TransitionKind, TransitionKindTokens)
            << ", tokens " << vertex.Marking << ", named value " << vertex.NamedValue
            << (vertex.IsEnd ? ", end" : "") << ", first place " << vertex.FirstEdge << '\n';
        const tMOPN::tEdgeRange range = Net.EdgesOf(v);
        for (std::int32_t e = range.First; e <= range.Last; ++e, ++owned)
            printPlace(Out, Net, e);
    }
    Out << "end of places: " << Net.Vertex(V + 1)->FirstEdge << '\n';
    if (owned != Net.EdgeCount || Net.Vertex(V + 1)->FirstEdge != Net.EdgeCount + 1) {
        Out << "note: the transitions' place counts do not match the " << Net.EdgeCount
            << " places of the header; all places in file order:\n";
        for (std::int32_t e = 1; e <= Net.EdgeCount; ++e)
            printPlace(Out, Net, e);
    }
}
