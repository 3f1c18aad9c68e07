#include "blocks/ModelFile.h"

#include "blocks/Checks.h"
#include "blocks/Description.h"
#include "experiment/files/InputFile.h"
#include "experiment/files/Text.h"
#include "experiment/scenario/ScenarioFile.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

namespace {

// The keys of a block's structure, which are no settings.
const std::set<std::string, std::less<>> structureKeys{"kind", "to",       "lost_to", "resource",
                                                       "type", "priority", "class",   "when"};

std::string kindsText(const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
{
    std::string text;
    for (BlockKind k : {BlockKind::Source, BlockKind::Queue, BlockKind::Resource, BlockKind::Seize,
                        BlockKind::Release, BlockKind::Delay, BlockKind::Server, BlockKind::Branch,
                        BlockKind::Assign, BlockKind::Sink})
        text += (text.empty() ? "" : ", ") + std::string(BlockKindName(k));
    for (const auto& own : Kinds)
        text += ", " + own->Name;
    return text;
}

class Reader {
public:
    Reader(std::string_view Text, const std::string& Name,
           const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
        : text(Text), name(PrintablePath(Name)), kinds(Kinds)
    {
    }

    std::shared_ptr<FlowModel> Read()
    {
        toml::table root;
        try {
            root = toml::parse(text, name);
        } catch (const toml::parse_error& e) {
            fail(e.source(), Printable(e.description()));
        }
        model = std::make_shared<FlowModel>();
        model->File = name;
        // The tables in the order the file gives them.
        std::vector<std::pair<const toml::key*, const toml::node*>> tables;
        for (auto&& [key, node] : root)
            tables.emplace_back(&key, &node);
        std::sort(tables.begin(), tables.end(), [](const auto& A, const auto& B) {
            const auto& a = A.first->source().begin;
            const auto& b = B.first->source().begin;
            return a.line != b.line ? a.line < b.line : a.column < b.column;
        });
        bool described = false;
        for (const auto& [key, node] : tables) {
            const toml::table* table = node->as_table();
            if (!table)
                fail(key->source(),
                     "'" + Printable(key->str()) + "' must be a table: [model] or a block");
            if (key->str() == "model") {
                header(*table);
                described = true;
            } else {
                block(*key, *table);
            }
        }
        if (!described)
            fail(toml::source_region{}, "no [model] table with the model's title and unit of time");
        CompleteFlowModel(*model);
        values();
        return model;
    }

private:
    [[noreturn]] void fail(const toml::source_region& Where, const std::string& Cause) const
    {
        throw FlowError(place(Where) + ": " + Cause);
    }
    std::string place(const toml::source_region& Where) const
    {
        if (Where.begin.line == 0)
            return name;
        return name + ":" + std::to_string(Where.begin.line) + ":" +
               std::to_string(Where.begin.column);
    }
    static std::string shown(const toml::node& Node)
    {
        std::ostringstream out;
        Node.visit([&out](const auto& N) { out << N; });
        return Printable(out.str());
    }

    std::string textOf(const toml::node& Node, const std::string& What) const
    {
        const auto* s = Node.as_string();
        if (!s)
            fail(Node.source(), What + " must be a text, got " + shown(Node));
        return Printable(s->get());
    }

    double numberOf(const toml::node& Node, const std::string& What) const
    {
        if (const auto* i = Node.as_integer())
            return static_cast<double>(i->get());
        if (const auto* f = Node.as_floating_point(); f && std::isfinite(f->get()))
            return f->get();
        fail(Node.source(), What + " must be a number, got " + shown(Node));
    }

    std::vector<std::string> textsOf(const toml::node& Node, const std::string& What) const
    {
        if (Node.is_string())
            return {textOf(Node, What)};
        const auto* a = Node.as_array();
        if (!a)
            fail(Node.source(), What + " must be a text or an array of texts, got " + shown(Node));
        std::vector<std::string> out;
        for (const toml::node& element : *a)
            out.push_back(textOf(element, What));
        return out;
    }

    void header(const toml::table& Table)
    {
        for (auto&& [key, node] : Table) {
            const std::string k(key.str());
            const std::string what = "model." + k;
            if (k == "title")
                model->Title = textOf(node, what);
            else if (k == "time_unit") {
                model->TimeUnit = textOf(node, what);
                model->TimeUnits = model->TimeUnit + "s";
            } else if (k == "length" || k == "warm_up") {
                const double v = numberOf(node, what);
                if (!(k == "length" ? v > 0.0 : v >= 0.0) || v > FlowMaxTime)
                    fail(node.source(), what + " must be a number " +
                                            (k == "length" ? "> 0" : "from 0") + " to 1e9, got " +
                                            shown(node));
                (k == "length" ? model->Length : model->WarmUp) = v;
            } else if (k == "table") {
                const auto* b = node.as_boolean();
                if (!b)
                    fail(node.source(), what + " must be true or false, got " + shown(node));
                model->Table = b->get();
            } else {
                fail(key.source(), "[model] has no key '" + Printable(k) +
                                       "' (its keys: title, time_unit, length, warm_up, table)");
            }
        }
    }

    void block(const toml::key& Key, const toml::table& Table)
    {
        BlockSpec b;
        b.Name = Printable(Key.str());
        b.Place = place(Key.source());
        if (model->Find(b.Name))
            fail(Key.source(), "a second block '" + b.Name + "'");
        const toml::node* kind = Table.get("kind");
        if (!kind)
            fail(Key.source(),
                 "block '" + b.Name + "' has no kind (one of " + kindsText(kinds) + ")");
        const std::string kindName = textOf(*kind, b.Name + ".kind");
        if (!BlockKindNamed(kindName, b.Kind)) {
            const auto own = std::find_if(kinds.begin(), kinds.end(),
                                          [&](const auto& K) { return K->Name == kindName; });
            if (own == kinds.end())
                fail(kind->source(), "block '" + b.Name + "': unknown kind '" + kindName +
                                         "' (the kinds: " + kindsText(kinds) + ")");
            b.Kind = BlockKind::Own;
            b.Own = *own;
        }
        // The structure first: the settings' types may follow from it (a priority makes
        // "priority" a discipline, a class makes durations per class).
        for (auto&& [key, node] : Table) {
            const std::string k(key.str());
            if (!structureKeys.count(k))
                continue;
            b.Places[k] = place(key.source());
            const std::string what = b.Name + "." + k;
            if (k == "to")
                b.To = textsOf(node, what);
            else if (k == "when")
                b.When = textsOf(node, what);
            else if (k == "lost_to")
                b.LostTo = textOf(node, what);
            else if (k == "resource")
                b.Resource = textOf(node, what);
            else if (k == "type")
                b.Type = textOf(node, what);
            else if (k == "priority")
                b.Priority = textOf(node, what);
            else if (k == "class")
                b.ClassBy = textOf(node, what);
        }
        for (auto&& [key, node] : Table) {
            const std::string k(key.str());
            if (structureKeys.count(k))
                continue;
            const toml::table* inner = node.as_table();
            const bool distribution = inner && inner->contains("distribution");
            if (k == "set" && inner && !b.Own) {
                for (auto&& [attribute, value] : *inner) {
                    const std::string a(attribute.str());
                    if (value.is_string()) {
                        if (b.Kind != BlockKind::Assign)
                            fail(value.source(), "block '" + b.Name + "': only an assign sets " +
                                                     "attributes by expressions");
                        b.Expressions.emplace_back(a, textOf(value, b.Name + ".set." + a));
                        b.Places["set." + a] = place(attribute.source());
                        expressions.insert(b.Name + ".set." + a);
                        continue;
                    }
                    setting(b, "set." + a, value, attribute.source());
                }
                continue;
            }
            if (k == "duration" && inner && !distribution && !b.ClassBy.empty() && !b.Own) {
                for (auto&& [c, value] : *inner)
                    setting(b, "duration." + std::string(c.str()), value, c.source());
                continue;
            }
            setting(b, k, node, key.source());
        }
        model->Blocks.push_back(std::move(b));
    }

    void setting(BlockSpec& B, const std::string& Key, const toml::node& Node,
                 const toml::source_region& Where)
    {
        const std::string at = place(Where);
        B.Places[Key] = at;
        const toml::table* table = Node.as_table();
        std::string family;
        if (table) {
            const toml::node* kind = table->get("distribution");
            if (!kind)
                fail(Node.source(), B.Name + "." + Key +
                                        " needs its distribution: exponential, erlang, gamma, "
                                        "normal, uniform, beta or linear");
            family = textOf(*kind, B.Name + "." + Key + ".distribution");
        }
        const ParameterValue placeholder = BlockPlaceholder(B, Key, table != nullptr, family);
        Parameter p = BlockParameter(B, Key, placeholder);
        B.Settings.push_back({Key, std::move(p), at});
    }

    // The settings' values, read from the file as a scenario file is read, become their
    // defaults.
    void values()
    {
        const ParameterList parameters = WithEngineParameters(FlowParameters(*model));
        std::set<std::string, std::less<>> skipped(expressions);
        const auto others = [&](std::string_view Key) {
            if (Key.find('.') == std::string_view::npos) {
                // [model], and blocks that have no settings.
                const BlockSpec* b = model->Find(Key);
                return Key == "model" || (b && b->Settings.empty());
            }
            const std::string_view head = Key.substr(Key.find('.') + 1);
            return (Key.find('.') != std::string_view::npos &&
                    structureKeys.count(std::string(head.substr(0, head.find('.')))) &&
                    head.find('.') == std::string_view::npos) ||
                   skipped.count(Key) > 0;
        };
        Scenario values(parameters);
        try {
            values = ScenarioReader(parameters, text, name, others).Resolve();
        } catch (const ScenarioError& e) {
            throw FlowError(e.what());
        }
        std::size_t i = 0;
        for (BlockSpec& b : model->Blocks)
            for (BlockSetting& s : b.Settings) {
                const ParameterValue& v = values.At(i++);
                if (const auto* d = std::get_if<Distribution>(&v))
                    s.Declared.DefaultDistribution = *d;
                else
                    s.Declared.Default = std::get<ScenarioValue>(v);
            }
    }

    std::string_view text;
    std::string name;
    const std::vector<std::shared_ptr<const OwnKind>>& kinds;
    std::shared_ptr<FlowModel> model;
    std::set<std::string, std::less<>> expressions;
};

} // namespace

std::shared_ptr<FlowModel> ReadFlowModel(std::string_view Text, const std::string& Name,
                                         const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
{
    return Reader(Text, Name, Kinds).Read();
}

std::shared_ptr<FlowModel>
ReadFlowModelFile(const std::string& Path, const std::vector<std::shared_ptr<const OwnKind>>& Kinds)
{
    std::string text;
    try {
        text = ReadInputFile(Path, ScenarioFileLimit);
    } catch (const InputFileError& e) {
        throw FlowError(PrintablePath(Path) + ": cannot read the model: " + e.what());
    }
    return ReadFlowModel(text, Path, Kinds);
}
