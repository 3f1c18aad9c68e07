/*
 * Turns a net into Graphviz DOT text, with a bar node such as t3 for a transition and an ellipse
 * such as p7 for an edge record, which stands for a place together with its arcs in and out. The
 * label helpers return plain text with real line breaks, and WriteNetDot passes it through escaped
 * just before writing, so text must not be escaped earlier or it would be escaped twice. Nodes
 * come first, then each edge with its arcs. The net is only read.
 */
#include "petri/Drawing.h"

#include "kernel/Agent.h"
#include "petri/Net.h"
#include "petri/Print.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

// Text as a DOT string's contents; "\n" in Text stays a line break.
std::string escaped(std::string_view Text)
{
    std::string out;
    for (char c : Text) {
        // A quote would end the DOT string and a lone backslash would start an escape, so a"b
        // becomes a\"b.
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// "Name (Value)" when Name is known, else the value.
std::string named(const std::string& Name, std::int32_t Value)
{
    return Name.empty() ? std::to_string(Value) : Name + " (" + std::to_string(Value) + ")";
}

std::string tokens(std::int32_t Count)
{
    // The result starts with its own space, or is empty, so callers append it directly. A count of
    // 3 gives three dots, 5 gives one dot and the number.
    if (Count <= 0)
        return "";
    if (Count > 3)
        return " \u25CF " + std::to_string(Count);
    std::string dots = " ";
    for (std::int32_t k = 0; k < Count; ++k)
        dots += "\u25CF";
    return dots;
}

std::string transitionLabel(const tMOPN& Net, std::int32_t Number)
{
    // Number must be an existing transition, since the pointer is dereferenced unchecked.
    const tVertex& vertex = *Net.Vertex(Number);
    std::string label = "T";
    label += std::to_string(Number);
    switch (vertex.TransitionKind) {
    case tTransitionKind::tkST:
        label += " ST";
        break;
    case tTransitionKind::tkDT:
        label += " DT";
        break;
    case tTransitionKind::tkUnset:
        label += " (no kind)";
        break;
    }
    label += tokens(vertex.Marking);
    if (vertex.Marking > 0 && vertex.NamedValue != 0)
        label += "\nstarts on " + named(ValueName(Net, vertex.NamedValue), vertex.NamedValue);
    if (vertex.IsEnd)
        label += "\nEnd";
    return label;
}

std::string placeLabel(const tMOPN& Net, const tEdge& Place)
{
    // The kind indexes the token table, so a value outside it is caught here and labelled "no
    // kind".
    const auto kind = static_cast<std::size_t>(Place.PlaceKind);
    std::string label(kind < std::size(PlaceKindTokens) ? PlaceKindTokens[kind] : "no kind");
    if (Place.EdgeKind == tEdgeKind::ekFict)
        label += " (Fict)";
    else if (Place.EdgeKind == tEdgeKind::ekUnset)
        label += " (no edge kind)";
    const bool routine =
        Place.PlaceKind == tPlaceKind::pkProgram || Place.PlaceKind == tPlaceKind::pkHold;
    if (Place.Component || Place.ComponentValue != 0) {
        const std::string name = RegisteredName(Net, Place.Component, Place.ComponentValue);
        // With value 7, a routine place reads "routine 7" when unnamed and "Serve()" when
        // registered as Serve; other kinds read "to 7" or "to Serve (7)".
        label += routine ? name.empty() ? "\nroutine " + std::to_string(Place.ComponentValue)
                                        : "\n" + name + "()"
                         : "\nto " + named(name, Place.ComponentValue);
    }
    if (Place.ParamA != 0)
        label += "\ncode " + named(ValueName(Net, Place.ParamA), Place.ParamA);
    // Complements the test above: a hold shows either its routine or its fixed duration, not both.
    if (Place.PlaceKind == tPlaceKind::pkHold && !Place.Component && Place.ComponentValue == 0)
        label += "\nfor " + std::to_string(Place.ParamB) + " units";
    if (const tFormType* form = Place.FormType.get()) {
        if (form->Letter == '~')
            label += "\na copy";
        else if (form->Letter == '=')
            label += "\nthe instance's message";
        else
            label += "\na new message " + form->Spec;
    }
    return label;
}

} // namespace

void WriteNetDot(std::ostream& Out, const tMOPN& Net, std::string_view Title)
{
    const std::int32_t V = Net.VertexCount();
    // The bars are too thin for text, so theirs goes in xlabel; forcelabels makes Graphviz draw
    // those even where they overlap.
    Out << "digraph net {\n"
        << "  graph [label=\"" << escaped(Title) << "\", labelloc=t, fontname=\"Helvetica\", "
        << "nodesep=0.3, ranksep=0.18, forcelabels=true];\n"
        << "  node [fontname=\"Helvetica\", fontsize=10];\n"
        << "  edge [fontname=\"Helvetica\", fontsize=9, arrowsize=0.6];\n";
    // Transitions as bars, labelled beside; places as ellipses.
    for (std::int32_t v = 1; v <= V; ++v) {
        const tVertex& vertex = *Net.Vertex(v);
        Out << "  t" << v << " [shape=box, style=filled, fillcolor=black, fixedsize=true, "
            << "width=1.2, height=0.07, label=\"\"";
        if (vertex.IsEnd)
            Out << ", peripheries=2";
        Out << ", xlabel=\"" << escaped(transitionLabel(Net, v)) << "\"];\n";
    }
    // Every edge once, after the transition it belongs to when it has one.
    auto place = [&](std::int32_t From, std::int32_t Number) {
        const tEdge& edge = *Net.Edge(Number);
        // Shared by the ellipse and both arcs; when empty, the separators and brackets around it
        // are left out too.
        const std::string dashed = edge.EdgeKind == tEdgeKind::ekFict ? "style=dashed" : "";
        Out << "  p" << Number << " [shape=ellipse, margin=\"0.04,0.02\""
            << (dashed.empty() ? "" : ", ") << dashed << ", label=\""
            << escaped(placeLabel(Net, edge)) << "\"];\n";
        // From is 0 for an edge that no transition's range covers; it gets no incoming arc.
        if (From != 0) {
            std::string attributes = dashed;
            if (Net.Vertex(From)->TransitionKind == tTransitionKind::tkDT) {
                // Arcs leaving a DT transition show the value that selects them: ParamC 3 without
                // a name gives "= 3", and 0 gives "otherwise".
                const std::string choice =
                    edge.ParamC == 0 ? "otherwise"
                                     : "= " + named(ValueName(Net, edge.ParamC), edge.ParamC);
                attributes +=
                    (attributes.empty() ? "" : ", ") + ("label=\"" + escaped(choice) + "\"");
            }
            Out << "  t" << From << " -> p" << Number
                << (attributes.empty() ? "" : " [" + attributes + "]") << ";\n";
        }
        // Target 0 draws no outgoing arc. With 5 transitions, target 9 leads to a red note
        // instead, because Graphviz would silently create an empty node for an undeclared t9. The
        // note is named after the edge, so two bad edges get separate notes.
        if (edge.Target >= 1 && edge.Target <= V) {
            Out << "  p" << Number << " -> t" << edge.Target
                << (dashed.empty() ? "" : " [" + dashed + "]") << ";\n";
        } else if (edge.Target != 0) {
            Out << "  x" << Number << " [shape=plaintext, fontcolor=red, label=\"no transition "
                << edge.Target << "\"];\n  p" << Number << " -> x" << Number << ";\n";
        }
    };
    // Edges are numbered from 1, so slot 0 stays unused.
    std::vector<bool> drawn(static_cast<std::size_t>(Net.EdgeCount) + 1, false);
    for (std::int32_t v = 1; v <= V; ++v) {
        const tMOPN::tEdgeRange range = Net.EdgesOf(v);
        for (std::int32_t e = range.First; e <= range.Last; ++e) {
            drawn[static_cast<std::size_t>(e)] = true;
            place(v, e);
        }
    }
    // Picks up the edges outside every transition's range, so they still appear in the drawing.
    for (std::int32_t e = 1; e <= Net.EdgeCount; ++e)
        if (!drawn[static_cast<std::size_t>(e)])
            place(0, e);
    Out << "}\n";
}
