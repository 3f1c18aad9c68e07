#include "flowwindow/Placement.h"

#include <graphviz/gvc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

constexpr double pointsPerInch = 72.0;
constexpr double margin = 8.0;

// The routes between blocks as the picture draws them, by the model's names.
std::vector<PlacedRoute> routesOf(const FlowModel& Model)
{
    std::vector<PlacedRoute> routes;
    auto add = [&](std::size_t From, const std::string& To, RouteKind Kind) {
        PlacedRoute r;
        r.From = From;
        r.To = Model.IndexOf(To);
        if (r.To >= Model.Blocks.size())
            return;
        r.Kind = Kind;
        r.Arrow = Kind != RouteKind::Resource;
        routes.push_back(r);
    };
    for (std::size_t b = 0; b < Model.Blocks.size(); ++b) {
        const BlockSpec& spec = Model.Blocks[b];
        for (const std::string& to : spec.To)
            add(b, to, RouteKind::Route);
        if (!spec.LostTo.empty())
            add(b, spec.LostTo, RouteKind::Lost);
        if (!spec.Resource.empty())
            add(b, spec.Resource, RouteKind::Resource);
    }
    return routes;
}

// The blocks in one row, each route a straight line from its box's right side to the next's
// left: what the picture shows when dot cannot lay the model out.
void placeInARow(BlockPlacement& P, double BoxWidth, double BoxHeight)
{
    const double gap = BoxWidth / 2.0;
    for (std::size_t b = 0; b < P.Blocks.size(); ++b)
        P.Blocks[b] = {{margin + BoxWidth / 2.0 + static_cast<double>(b) * (BoxWidth + gap),
                        margin + BoxHeight / 2.0},
                       BoxWidth,
                       BoxHeight};
    P.Width = 2.0 * margin + static_cast<double>(P.Blocks.size()) * (BoxWidth + gap) - gap;
    P.Height = 2.0 * margin + BoxHeight;
    for (PlacedRoute& r : P.Routes) {
        const PlacedBlock& from = P.Blocks[r.From];
        const PlacedBlock& to = P.Blocks[r.To];
        const double side = to.Centre.X >= from.Centre.X ? 1.0 : -1.0;
        const PlacedPoint a{from.Centre.X + side * BoxWidth / 2.0, from.Centre.Y};
        const PlacedPoint z{to.Centre.X - side * BoxWidth / 2.0, to.Centre.Y};
        r.Curve = {a, a, z, z};
        r.Tip = z;
    }
}

// Dot's layout of the blocks as fixed boxes (named b0, b1, ... by index) and the routes
// (named by their index); false when it fails.
bool placeByDot(BlockPlacement& P, double BoxWidth, double BoxHeight)
{
    std::ostringstream dot;
    dot << "digraph blocks {\n  rankdir=LR; nodesep=0.3; ranksep=0.45;\n"
        << "  node [shape=box, fixedsize=true, label=\"\", width=" << BoxWidth / pointsPerInch
        << ", height=" << BoxHeight / pointsPerInch << "];\n";
    for (std::size_t b = 0; b < P.Blocks.size(); ++b)
        dot << "  b" << b << ";\n";
    for (std::size_t r = 0; r < P.Routes.size(); ++r) {
        const PlacedRoute& route = P.Routes[r];
        dot << "  b" << route.From << " -> b" << route.To << " [id=\"" << r << "\"";
        if (route.Kind == RouteKind::Resource)
            dot << ", arrowhead=none, constraint=false";
        dot << "];\n";
    }
    dot << "}\n";

    GVC_t* context = gvContext();
    Agraph_t* graph = agmemread(dot.str().c_str());
    bool placed = false;
    if (graph && gvLayout(context, graph, "dot") == 0) {
        const boxf box = GD_bb(graph);
        auto at = [&](pointf Point) {
            return PlacedPoint{Point.x - box.LL.x + margin, box.UR.y - Point.y + margin};
        };
        P.Width = box.UR.x - box.LL.x + 2.0 * margin;
        P.Height = box.UR.y - box.LL.y + 2.0 * margin;
        placed = true;
        for (Agnode_t* n = agfstnode(graph); n; n = agnxtnode(graph, n)) {
            const std::size_t b = std::strtoul(agnameof(n) + 1, nullptr, 10);
            if (b >= P.Blocks.size()) {
                placed = false;
                continue;
            }
            P.Blocks[b] = {at(ND_coord(n)), ND_width(n) * pointsPerInch,
                           ND_height(n) * pointsPerInch};
            for (Agedge_t* e = agfstout(graph, n); e; e = agnxtout(graph, e)) {
                const char* id = agget(e, const_cast<char*>("id"));
                const std::size_t r = id ? std::strtoul(id, nullptr, 10) : P.Routes.size();
                const splines* spline = ED_spl(e);
                if (r >= P.Routes.size() || !spline || spline->size < 1) {
                    placed = false;
                    continue;
                }
                PlacedRoute& route = P.Routes[r];
                route.Curve.clear();
                for (int k = 0; k < spline->size; ++k) {
                    const bezier& piece = spline->list[k];
                    for (int i = route.Curve.empty() ? 0 : 1; i < piece.size; ++i)
                        route.Curve.push_back(at(piece.list[i]));
                    if (piece.eflag)
                        route.Tip = at(piece.ep);
                }
                if (!spline->list[spline->size - 1].eflag && !route.Curve.empty())
                    route.Tip = route.Curve.back();
                if (route.Curve.size() < 4 || (route.Curve.size() - 1) % 3 != 0)
                    placed = false;
            }
        }
        gvFreeLayout(context, graph);
    }
    if (graph)
        agclose(graph);
    gvFreeContext(context);
    return placed;
}

} // namespace

BlockPlacement PlaceBlocks(const FlowModel& Model, double BoxWidth, double BoxHeight)
{
    BlockPlacement p;
    p.Blocks.resize(Model.Blocks.size());
    p.Routes = routesOf(Model);
    if (!placeByDot(p, BoxWidth, BoxHeight))
        placeInARow(p, BoxWidth, BoxHeight);
    return p;
}
