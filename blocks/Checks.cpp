#include "blocks/Checks.h"

#include "blocks/Expression.h"
#include "blocks/FlowSimulation.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

namespace {

class Checker {
public:
    explicit Checker(FlowModel& Model) : model(Model) {}

    void Run()
    {
        if (model.Blocks.empty())
            fail("the model has no blocks");
        for (BlockSpec& b : model.Blocks)
            block(b);
        if (std::none_of(model.Blocks.begin(), model.Blocks.end(),
                         [](const BlockSpec& b) { return b.Kind == BlockKind::Source; }))
            fail("the model has no source: nothing would enter it");
        for (BlockSpec& b : model.Blocks)
            routes(b);
        queues();
        reached();
        resources();
        loops();
        attributes();
    }

private:
    [[noreturn]] void fail(const std::string& Cause) const
    {
        const std::string& where = model.File.empty() ? model.Title : model.File;
        throw FlowError(where + ": " + Cause);
    }
    [[noreturn]] void fail(const BlockSpec& B, std::string_view Key, const std::string& Cause) const
    {
        const std::string& place = B.PlaceOf(Key);
        throw FlowError((place.empty() ? (model.File.empty() ? model.Title : model.File) : place) +
                        ": " + described(B) + Cause);
    }
    static std::string described(const BlockSpec& B)
    {
        return "block '" + B.Name + "' (a " +
               (B.Own ? B.Own->Name : std::string(BlockKindName(B.Kind))) + ")";
    }

    const BlockSpec& named(const BlockSpec& From, std::string_view Key, const std::string& Name)
    {
        const BlockSpec* to = model.Find(Name);
        if (!to)
            fail(From, Key, " routes to no block '" + Name + "'");
        return *to;
    }

    bool has(const BlockSpec& B, std::string_view Key) const { return B.Find(Key) != nullptr; }

    // Adds Key with Value unless the block gives it.
    void orDefault(BlockSpec& B, std::string_view Key, ScenarioValue Value)
    {
        if (!has(B, Key))
            B.Settings.push_back(
                {std::string(Key), BlockParameter(B, Key, ParameterValue(std::move(Value))), {}});
    }

    void block(BlockSpec& B)
    {
        if (!IsFlowName(B.Name))
            fail(B, "", ": a name must be a letter, then letters, digits and '_'");
        if (B.Name == "model" || B.Name == "random")
            fail(B, "", ": '" + B.Name + "' is a name the model file keeps for itself");
        std::size_t routes = 1;
        switch (B.Kind) {
        case BlockKind::Source:
            if (has(B, "gap") == has(B, "population"))
                fail(B, "", " needs a gap or a population, not both");
            if (has(B, "population") && has(B, "limit"))
                fail(B, "limit", ": a population has no limit");
            orDefault(B, "first", 0.0);
            if (has(B, "gap"))
                orDefault(B, "limit", std::int64_t{0});
            if (!B.Type.empty() && !IsFlowName(B.Type))
                fail(B, "type", ": a type must be a letter, then letters, digits and '_'");
            break;
        case BlockKind::Queue:
            orDefault(B, "capacity", std::int64_t{0});
            orDefault(B, "discipline", std::string("fifo"));
            break;
        case BlockKind::Resource:
            orDefault(B, "capacity", std::int64_t{1});
            routes = 0;
            break;
        case BlockKind::Seize:
            orDefault(B, "units", std::int64_t{1});
            break;
        case BlockKind::Release:
            break;
        case BlockKind::Delay:
            durations(B);
            break;
        case BlockKind::Server:
            orDefault(B, "capacity", std::int64_t{1});
            durations(B);
            break;
        case BlockKind::Branch:
            if (has(B, "probabilities") == !B.When.empty())
                fail(B, "", " needs probabilities or conditions (when), not both");
            routes = B.To.size() < 2 ? 2 : B.To.size();
            if (!B.When.empty() && B.When.size() + 1 != B.To.size())
                fail(B, "when",
                     " has " + std::to_string(B.When.size()) + " conditions for " +
                         std::to_string(B.To.size()) +
                         " routes: one per route but the last, which takes the rest");
            break;
        case BlockKind::Assign:
            if (B.Settings.empty() && B.Expressions.empty())
                fail(B, "", " sets no attribute");
            break;
        case BlockKind::Sink:
            routes = 0;
            break;
        case BlockKind::Own:
            routes = B.Own->Routes;
            for (const Parameter& p : B.Own->Settings)
                if (!has(B, p.Key))
                    B.Settings.push_back({p.Key,
                                          BlockParameter(B, p.Key,
                                                         p.Type == ParameterType::Distribution
                                                             ? ParameterValue(p.DefaultDistribution)
                                                             : ParameterValue(p.Default)),
                                          {}});
            break;
        }
        if (B.To.size() != routes)
            fail(B, "to",
                 routes == 0
                     ? std::string(" takes no route")
                     : " needs " + std::to_string(routes) + " route" + (routes == 1 ? "" : "s") +
                           ", not " + std::to_string(B.To.size()));
        const bool lines = B.Kind == BlockKind::Queue || B.Kind == BlockKind::Server;
        if (!B.LostTo.empty() && !lines)
            fail(B, "lost_to", ": only a queue or a server has a route for entities lost");
        if (!B.Priority.empty() && !lines)
            fail(B, "priority", ": only a queue or a server orders by priority");
        if (!B.ClassBy.empty() && B.Kind != BlockKind::Delay && B.Kind != BlockKind::Server)
            fail(B, "class", ": only a delay or a server takes durations by class");
        const bool resource = B.Kind == BlockKind::Seize || B.Kind == BlockKind::Release;
        if (resource != !B.Resource.empty())
            fail(B, "resource",
                 resource ? std::string(" names no resource") : std::string(" takes no resource"));
        if (!B.Type.empty() && B.Kind != BlockKind::Source)
            fail(B, "type", ": only a source gives entities a type");
        if (!B.When.empty() && B.Kind != BlockKind::Branch)
            fail(B, "when", ": only a branch has conditions");
        if (!B.Expressions.empty() && B.Kind != BlockKind::Assign)
            fail(B, "set", ": only an assign sets attributes by expressions");
        // The kind's settings first, in the kind's order, then the others as given.
        std::stable_sort(B.Settings.begin(), B.Settings.end(),
                         [&](const BlockSetting& X, const BlockSetting& Y) {
                             return rank(B, X.Key) < rank(B, Y.Key);
                         });
    }

    static std::size_t rank(const BlockSpec& B, std::string_view Key)
    {
        const std::string keys = BlockKeysText(B);
        const std::string head(Key.substr(0, Key.find('.')));
        const std::size_t at =
            keys.find(Key.find('.') == std::string_view::npos ? std::string(Key) : head + ".");
        return at == std::string::npos ? keys.size() : at;
    }

    void durations(BlockSpec& B)
    {
        bool plain = has(B, "duration");
        bool byClass = false;
        for (const BlockSetting& s : B.Settings)
            if (s.Key.starts_with("duration.")) {
                byClass = true;
                const std::string c = s.Key.substr(9);
                const bool integer =
                    !c.empty() &&
                    std::all_of(c.begin() + (c[0] == '-' ? 1 : 0), c.end(),
                                [](char x) { return std::isdigit(static_cast<unsigned char>(x)); });
                if (!integer || c.size() > 15 || c == "-")
                    fail(B, s.Key, ": a class of duration." + c + " must be an integer");
            }
        if (B.ClassBy.empty()) {
            if (byClass)
                fail(B, "duration", ": durations by class need the attribute of the class (class)");
            if (!plain)
                fail(B, "", " needs a duration");
        } else {
            if (plain)
                fail(B, "duration", ": with durations by class its duration is duration.CLASS");
            if (!byClass)
                fail(B, "class", " needs a duration for each class (duration.CLASS)");
        }
    }

    // Each route's block takes entities.
    void routes(const BlockSpec& B)
    {
        std::vector<std::pair<std::string_view, std::string>> all;
        for (const std::string& to : B.To)
            all.emplace_back("to", to);
        if (!B.LostTo.empty())
            all.emplace_back("lost_to", B.LostTo);
        for (const auto& [key, name] : all) {
            const BlockSpec& to = named(B, key, name);
            if (to.Kind == BlockKind::Source || to.Kind == BlockKind::Resource)
                fail(B, key,
                     " routes to '" + name + "', a " + std::string(BlockKindName(to.Kind)) +
                         ", which takes no entities");
        }
        if (!B.Resource.empty()) {
            const BlockSpec* r = model.Find(B.Resource);
            if (!r || r->Kind != BlockKind::Resource)
                fail(B, "resource", " names no resource '" + B.Resource + "'");
        }
    }

    // A queue leads to a seize or a server, which is reached only through it.
    void queues()
    {
        for (const BlockSpec& q : model.Blocks) {
            if (q.Kind != BlockKind::Queue)
                continue;
            const BlockSpec& point = *model.Find(q.To.front());
            if (point.Kind != BlockKind::Seize && point.Kind != BlockKind::Server)
                fail(q, "to",
                     " leads to '" + point.Name + "', a " + std::string(BlockKindName(point.Kind)) +
                         ", where no entity waits: a queue goes before a seize or a "
                         "server");
            for (const BlockSpec& other : model.Blocks) {
                const bool routed =
                    std::find(other.To.begin(), other.To.end(), point.Name) != other.To.end() ||
                    other.LostTo == point.Name;
                if (routed && &other != &q)
                    fail(other, "to",
                         " routes to '" + point.Name + "' past its queue '" + q.Name + "'");
            }
            if (point.Kind == BlockKind::Server)
                for (std::string_view key : {"queue_capacity", "discipline"})
                    if (point.Find(key) && !point.Find(key)->Place.empty())
                        fail(point, key, ": its queue is '" + q.Name + "', whose settings hold");
            if (point.Kind == BlockKind::Server &&
                (!point.LostTo.empty() || !point.Priority.empty()))
                fail(point, "lost_to", ": its queue is '" + q.Name + "', whose settings hold");
        }
        // A server with a queue block before it has no queue settings of its own.
        for (BlockSpec& b : model.Blocks) {
            if (b.Kind != BlockKind::Server)
                continue;
            const bool queued =
                std::any_of(model.Blocks.begin(), model.Blocks.end(), [&](const BlockSpec& q) {
                    return q.Kind == BlockKind::Queue && q.To.front() == b.Name;
                });
            if (queued)
                std::erase_if(b.Settings, [](const BlockSetting& s) {
                    return s.Key == "queue_capacity" || s.Key == "discipline";
                });
            else {
                orDefault(b, "queue_capacity", std::int64_t{0});
                orDefault(b, "discipline", std::string("fifo"));
            }
        }
    }

    // The blocks after B: its routes (its queue's point for a queue).
    std::vector<std::size_t> next(const BlockSpec& B) const
    {
        std::vector<std::size_t> out;
        for (const std::string& to : B.To)
            out.push_back(model.IndexOf(to));
        if (!B.LostTo.empty())
            out.push_back(model.IndexOf(B.LostTo));
        return out;
    }

    void reached()
    {
        std::vector<bool> seen(model.Blocks.size(), false);
        std::vector<std::size_t> todo;
        for (std::size_t i = 0; i < model.Blocks.size(); ++i)
            if (model.Blocks[i].Kind == BlockKind::Source) {
                seen[i] = true;
                todo.push_back(i);
            }
        while (!todo.empty()) {
            const std::size_t i = todo.back();
            todo.pop_back();
            const BlockSpec& b = model.Blocks[i];
            if (!b.Resource.empty())
                seen[model.IndexOf(b.Resource)] = true;
            for (const std::size_t n : next(b))
                if (!seen[n]) {
                    seen[n] = true;
                    todo.push_back(n);
                }
        }
        for (std::size_t i = 0; i < model.Blocks.size(); ++i)
            if (!seen[i])
                fail(model.Blocks[i], "",
                     model.Blocks[i].Kind == BlockKind::Resource
                         ? std::string(": no entity seizes it")
                         : std::string(": no route from a source reaches it"));
    }

    void resources()
    {
        for (std::size_t r = 0; r < model.Blocks.size(); ++r) {
            const BlockSpec& resource = model.Blocks[r];
            if (resource.Kind != BlockKind::Resource)
                continue;
            auto of = [&](BlockKind Kind) {
                std::vector<std::size_t> found;
                for (std::size_t i = 0; i < model.Blocks.size(); ++i)
                    if (model.Blocks[i].Kind == Kind && model.Blocks[i].Resource == resource.Name)
                        found.push_back(i);
                return found;
            };
            const auto seizes = of(BlockKind::Seize);
            if (of(BlockKind::Release).empty())
                fail(model.Blocks[seizes.front()], "resource",
                     " seizes '" + resource.Name + "', which no block releases");
            // From each seize, no sink is reached without a release of the resource.
            for (const std::size_t s : seizes) {
                std::vector<bool> seen(model.Blocks.size(), false);
                std::vector<std::size_t> todo{s};
                seen[s] = true;
                while (!todo.empty()) {
                    const std::size_t i = todo.back();
                    todo.pop_back();
                    const BlockSpec& b = model.Blocks[i];
                    if (b.Kind == BlockKind::Release && b.Resource == resource.Name)
                        continue;
                    if (b.Kind == BlockKind::Sink)
                        fail(model.Blocks[s], "resource",
                             ": entities that seize '" + resource.Name + "' here can leave at '" +
                                 b.Name + "' still holding it");
                    for (const std::size_t n : next(b))
                        if (!seen[n]) {
                            seen[n] = true;
                            todo.push_back(n);
                        }
                }
            }
        }
    }

    bool waits(const BlockSpec& B) const
    {
        return B.Kind == BlockKind::Delay || B.Kind == BlockKind::Server ||
               (B.Kind == BlockKind::Own && B.Own->Waits);
    }

    // Refuses a cycle of blocks none of which lets time pass, and makes the durations of
    // delays and servers on a cycle ones that move the clock.
    void loops()
    {
        const std::size_t n = model.Blocks.size();
        // Tarjan's strongly connected components over the routes.
        std::vector<std::size_t> index(n, SIZE_MAX), low(n, 0), component(n, SIZE_MAX);
        std::vector<bool> onStack(n, false);
        std::vector<std::size_t> stack;
        std::size_t counter = 0, components = 0;
        std::function<void(std::size_t)> visit = [&](std::size_t v) {
            index[v] = low[v] = counter++;
            stack.push_back(v);
            onStack[v] = true;
            for (const std::size_t w : next(model.Blocks[v])) {
                if (index[w] == SIZE_MAX) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
            if (low[v] == index[v]) {
                std::size_t w;
                do {
                    w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = components;
                } while (w != v);
                ++components;
            }
        };
        for (std::size_t v = 0; v < n; ++v)
            if (index[v] == SIZE_MAX)
                visit(v);
        auto onCycle = [&](std::size_t v) {
            for (std::size_t w = 0; w < n; ++w)
                if (w != v && component[w] == component[v])
                    return true;
            const auto to = next(model.Blocks[v]);
            return std::find(to.begin(), to.end(), v) != to.end();
        };
        // Without the blocks that wait, no cycle may remain.
        std::vector<int> state(n, 0); // 0 new, 1 on the path, 2 done
        std::vector<std::size_t> path;
        std::function<void(std::size_t)> walk = [&](std::size_t v) {
            state[v] = 1;
            path.push_back(v);
            for (const std::size_t w : next(model.Blocks[v])) {
                if (waits(model.Blocks[w]))
                    continue;
                if (state[w] == 1) {
                    std::string loop;
                    for (auto it = std::find(path.begin(), path.end(), w); it != path.end(); ++it)
                        loop += model.Blocks[*it].Name + " -> ";
                    fail(model.Blocks[w], "to",
                         ": the route " + loop + model.Blocks[w].Name +
                             " can loop without time passing (a loop needs a delay or a server)");
                }
                if (state[w] == 0)
                    walk(w);
            }
            path.pop_back();
            state[v] = 2;
        };
        for (std::size_t v = 0; v < n; ++v)
            if (!waits(model.Blocks[v]) && state[v] == 0)
                walk(v);
        for (std::size_t v = 0; v < n; ++v) {
            BlockSpec& b = model.Blocks[v];
            if (!waits(b) || b.Kind == BlockKind::Own || !onCycle(v))
                continue;
            for (BlockSetting& s : b.Settings)
                if (s.Key == "duration" || s.Key.starts_with("duration.")) {
                    Parameter& p = s.Declared;
                    if (p.Type == ParameterType::Distribution) {
                        p.MustAdvance = true;
                        p.UnitsPerTime = FlowUnitsPerTime;
                    } else {
                        p.Range = {1.0 / FlowUnitsPerTime, false, FlowMaxTime};
                    }
                }
        }
    }

    void attributes()
    {
        const FlowLayout layout = LayOutFlow(model);
        std::set<std::string> set;
        for (const BlockSpec& b : model.Blocks) {
            for (const BlockSetting& s : b.Settings)
                if (s.Key.starts_with("set.")) {
                    if (!IsFlowName(s.Key.substr(4)))
                        fail(b, s.Key,
                             ": an attribute's name must be a letter, then letters, "
                             "digits and '_'");
                    set.insert(s.Key.substr(4));
                }
            for (const auto& [attribute, expression] : b.Expressions) {
                if (!IsFlowName(attribute))
                    fail(b, "set." + attribute,
                         ": an attribute's name must be a letter, then "
                         "letters, digits and '_'");
                set.insert(attribute);
            }
        }
        auto used = [&](const BlockSpec& B, std::string_view Key, const std::string& Attribute) {
            if (!Attribute.empty() && !set.count(Attribute))
                fail(B, Key,
                     " uses the attribute '" + Attribute + "', which no source or assign sets");
        };
        auto reads = [&](const BlockSpec& B, const std::string& Key, const std::string& Text) {
            try {
                tExpression e(Text, layout.Attributes);
            } catch (const std::invalid_argument& error) {
                fail(B, Key, ": '" + Text + "' does not read: " + error.what());
            }
        };
        for (const BlockSpec& b : model.Blocks) {
            used(b, "priority", b.Priority);
            used(b, "class", b.ClassBy);
            for (const std::string& when : b.When)
                reads(b, "when", when);
            for (const auto& [attribute, expression] : b.Expressions)
                reads(b, "set." + attribute, expression);
        }
        for (const std::string& type : layout.Types)
            if (const BlockSpec* b = model.Find(type); b && b->Kind != BlockKind::Source)
                fail(*b, "", ": its name is also a type of entities");
    }

    FlowModel& model;
};

} // namespace

bool IsFlowName(std::string_view Name) noexcept
{
    if (Name.empty() || !std::isalpha(static_cast<unsigned char>(Name.front())))
        return false;
    return std::all_of(Name.begin(), Name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

void CompleteFlowModel(FlowModel& Model)
{
    Checker(Model).Run();
}
