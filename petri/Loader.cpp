#include "petri/Loader.h"

#include "kernel/Agent.h"
#include "kernel/Simulation.h"
#include "persistence/Exceptions.h"
#include "persistence/ObjectStream.h"
#include "petri/Net.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <exception>
#include <fstream>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Any fault of the file; the loader replaces it by its single message.
struct tNetFileFault : std::exception {
    const char* what() const noexcept override { return "bad net file"; }
};

using tColumns = std::vector<std::string>;

// A net file's lines as the loader read them, each split into its columns (SplitNetLine).
using tRows = std::deque<tColumns>;

// Hands out the lines of a stream, split, from the current one on, and keeps them; or the
// rows kept from an earlier read.  A line past the end reads as empty; a CR before the LF
// is not part of the line.  The stream is read only as far as the loader asks.
class tLineReader {
public:
    explicit tLineReader(std::istream& In) : in(&In) {}
    explicit tLineReader(const tRows& Rows) : kept(&Rows) {}

    const tColumns& Next()
    {
        if (kept)
            return at < kept->size() ? (*kept)[at++] : none;
        if (!std::getline(*in, line))
            line.clear();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        read.push_back(SplitNetLine(line));
        return read.back();
    }

    // The rows read from the stream.
    [[nodiscard]] tRows TakeRead() noexcept { return std::move(read); }

private:
    std::istream* in = nullptr;
    const tRows* kept = nullptr;
    std::size_t at = 0;
    std::string line;
    tRows read;
    const tColumns none;
};

// Net files read and split once, for every load of the same file while it stays as it
// was (the same file, size, and times of its last change): a model that runs many
// replications reads its nets' files at the first only.  Shared by every thread; a few
// files at most are kept.
class tRowCache {
public:
    // What a regular file is now: the same file, size and times of its last change.
    struct tIdentity {
        dev_t Device;
        ino_t Inode;
        off_t Size;
        time_t Changed;
        long ChangedNs;
        time_t StatusChanged;
        long StatusChangedNs;
        bool operator==(const tIdentity&) const = default;
    };
    // Nothing when FileName is not a regular file or cannot be looked at.
    static std::optional<tIdentity> Identify(const std::string& FileName) noexcept
    {
        struct stat status;
        if (::stat(FileName.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return tIdentity{status.st_dev,         status.st_ino,          status.st_size,
                         status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ctim.tv_sec,
                         status.st_ctim.tv_nsec};
    }

    // The rows kept for FileName as Identity describes it, or null.
    std::shared_ptr<const tRows> Find(const std::string& FileName, const tIdentity& Identity)
    {
        const std::lock_guard<std::mutex> lock(guard);
        for (const tKept& kept : files)
            if (kept.FileName == FileName && kept.Identity == Identity)
                return kept.Rows;
        return nullptr;
    }

    // Keeps Rows, read from FileName as Identity describes it, in place of what was kept.
    void Keep(const std::string& FileName, const tIdentity& Identity, tRows Rows)
    {
        auto rows = std::make_shared<const tRows>(std::move(Rows));
        const std::lock_guard<std::mutex> lock(guard);
        std::erase_if(files, [&](const tKept& kept) { return kept.FileName == FileName; });
        if (files.size() == most)
            files.erase(files.begin());
        files.push_back({FileName, Identity, std::move(rows)});
    }

private:
    struct tKept {
        std::string FileName;
        tIdentity Identity;
        std::shared_ptr<const tRows> Rows;
    };
    static constexpr std::size_t most = 16;
    std::mutex guard;
    std::vector<tKept> files;
};

tRowCache& rowCache()
{
    static tRowCache cache;
    return cache;
}

const std::string& column(const tColumns& Columns, std::size_t Index)
{
    if (Index >= Columns.size())
        throw tNetFileFault();
    return Columns[Index];
}

std::int32_t integerAt(const tColumns& Columns, std::size_t Index)
{
    std::int32_t value;
    if (!ParseInteger(column(Columns, Index), value))
        throw tNetFileFault();
    return value;
}

// The value of Token in Tokens, whose index is the kind's value.
template <class Kind, std::size_t N>
Kind kindAt(const tColumns& Columns, std::size_t Index, const std::string_view (&Tokens)[N])
{
    const std::string& token = column(Columns, Index);
    const auto* found = std::find(std::begin(Tokens), std::end(Tokens), token);
    if (found == std::end(Tokens))
        throw tNetFileFault();
    return static_cast<Kind>(found - std::begin(Tokens));
}

// The registry entry named in the column (the first registered under that name), or
// null for "-".
const tAddrStr* entryAt(const tSimulation& Sim, const tColumns& Columns, std::size_t Index)
{
    const std::string& name = column(Columns, Index);
    if (name == "-")
        return nullptr;
    const std::int32_t found = Sim.FindAddress(name);
    if (found < 0)
        throw tNetFileFault();
    return &Sim.AddressAt(found);
}

std::int32_t valueAt(const tSimulation& Sim, const tColumns& Columns, std::size_t Index)
{
    const tAddrStr* entry = entryAt(Sim, Columns, Index);
    return entry ? entry->Value : 0;
}

// The message form a specification's first character names: for "=", "+" and "~" the
// first registered form (null when there is none), otherwise the first one whose
// FormName is exactly that character.
tMessageForm* formFor(const tSimulation& Sim, char First)
{
    auto* first = static_cast<tMessageForm*>(Sim.FormList.First());
    if (First == '=' || First == '+' || First == '~')
        return first;
    for (tBase* f = first; f; f = f->NextItem()) {
        auto* form = static_cast<tMessageForm*>(f);
        if (form->FormName.size() == 1 && form->FormName[0] == First)
            return form;
    }
    throw tNetFileFault();
}

void readTransition(tMOPN& Net, tSimulation& Sim, std::int32_t V, const tColumns& Columns,
                    std::int32_t& NextEdge)
{
    tVertex& vertex = *Net.Vertex(V);
    vertex.TransitionKind = kindAt<tTransitionKind>(Columns, 2, TransitionKindTokens);
    vertex.NamedValue = valueAt(Sim, Columns, 3);
    const std::int32_t tokens = integerAt(Columns, 0);
    vertex.Marking = tokens;
    Net.InitialState->MarkingAt(V - 1) = tokens;
    const std::int32_t edges = integerAt(Columns, 1);
    vertex.FirstEdge = NextEdge;
    // The counts are not checked against E, and the sum wraps rather than overflows:
    // readers of the net cut edge ranges to the edges it has (tMOPN::EdgesOf).
    NextEdge = static_cast<std::int32_t>(static_cast<std::uint32_t>(NextEdge) +
                                         static_cast<std::uint32_t>(edges));
    if (column(Columns, 4) == "End")
        vertex.IsEnd = 1;
}

void readEdge(tEdge& Edge, tSimulation& Sim, const tColumns& Columns)
{
    Edge.Target = integerAt(Columns, 1);
    Edge.PlaceKind = kindAt<tPlaceKind>(Columns, 2, PlaceKindTokens);
    if (const tAddrStr* entry = entryAt(Sim, Columns, 3)) {
        Edge.Component = entry->Component;
        Edge.ComponentValue = entry->Value;
    }
    Edge.ParamA = valueAt(Sim, Columns, 4);
    Edge.ParamB = valueAt(Sim, Columns, 5);
    Edge.EdgeKind = kindAt<tEdgeKind>(Columns, 6, EdgeKindTokens);
    Edge.ParamC = valueAt(Sim, Columns, 7);
    const std::string& spec = column(Columns, 8);
    if (spec != "-")
        Edge.FormType = std::make_unique<tFormType>(spec, formFor(Sim, spec[0]));
}

// The net the header of the file asks for, nothing of it filled in yet.
std::unique_ptr<tMOPN> newNet(tLineReader& Lines)
{
    Lines.Next();
    Lines.Next();
    const tColumns& header = Lines.Next();
    const std::int32_t V = integerAt(header, 0);
    const std::int32_t E = integerAt(header, 1);
    // Refused before anything is allocated for them.
    if (V < 0 || V > tMOPN::MaxTransitions || E < 0 || E > tMOPN::MaxEdges)
        throw tNetFileFault();
    return std::make_unique<tMOPN>(static_cast<std::uint16_t>(V), static_cast<std::uint16_t>(E),
                                   std::make_unique<tStateVector>(V));
}

// The transitions and places of the file, after its header, into Net.
void fillNet(tMOPN& Net, tSimulation& Sim, tLineReader& Lines)
{
    const std::int32_t V = Net.VertexCount();
    std::int32_t nextEdge = 1;
    for (std::int32_t v = 1; v <= V; ++v)
        readTransition(Net, Sim, v, Lines.Next(), nextEdge);
    Net.Vertex(V + 1)->FirstEdge = nextEdge;
    Lines.Next(); // the separator line
    for (std::int32_t e = 1; e <= Net.EdgeCount; ++e)
        readEdge(*Net.Edge(e), Sim, Lines.Next());
}

void readNet(tMsgComponent& Component, tLineReader& lines)
{
    tSimulation& sim = *Component.Simulation;
    std::unique_ptr<tMOPN> owned = newNet(lines);
    tMOPN& net = *owned;
    // From here on the net stays attached and registered, whatever a later line holds.
    Component.ReleaseNet();
    Component.Net = std::move(owned);
    net.Owner = &Component;
    sim.RegisterNet(&net);
    fillNet(net, sim, lines);
}

template <class Body>
void withNetFileError(const std::string& FileName, Body&& body)
{
    try {
        body();
    } catch (const std::exception&) {
        throw EKarvel(NetFileErrorText(FileName));
    }
}

} // namespace

std::string NetFileErrorText(std::string_view FileName)
{
    return "Unable to read Petri Net file " + std::string(FileName) + ".";
}

std::vector<std::string> SplitNetLine(std::string_view Line)
{
    std::vector<std::string> columns;
    std::size_t i = 0;
    while (i < Line.size()) {
        while (i < Line.size() && (Line[i] == '\r' || Line[i] == '\n'))
            ++i;
        const std::size_t start = i;
        char quote = 0;
        for (; i < Line.size(); ++i) {
            const char c = Line[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == ';') {
                break;
            } else if (c == '\'' || c == '"') {
                quote = c;
            }
        }
        if (i > start)
            columns.emplace_back(Line.substr(start, i - start));
        ++i; // past the separator
    }
    return columns;
}

void LoadPetriNet(tMsgComponent& Component, std::istream& In)
{
    withNetFileError(Component.FileName, [&] {
        tLineReader lines(In);
        readNet(Component, lines);
    });
}

void LoadPetriNet(tMsgComponent& Component)
{
    if (Component.FileName.empty())
        return;
    const std::string& name = Component.FileName;
    withNetFileError(name, [&] {
        tRowCache& cache = rowCache();
        const std::optional<tRowCache::tIdentity> identity = tRowCache::Identify(name);
        if (identity) {
            if (const std::shared_ptr<const tRows> rows = cache.Find(name, *identity)) {
                tLineReader lines(*rows);
                readNet(Component, lines);
                return;
            }
        }
        std::ifstream file(name, std::ios::binary);
        if (!file)
            throw tNetFileFault();
        tLineReader lines(file);
        readNet(Component, lines);
        if (identity)
            cache.Keep(name, *identity, lines.TakeRead());
    }); // the stream closes the file on every path
}

std::unique_ptr<tMOPN> ReadPetriNetFile(tSimulation& Sim, const std::string& FileName)
{
    std::unique_ptr<tMOPN> net;
    withNetFileError(FileName, [&] {
        std::ifstream file(FileName, std::ios::binary);
        if (!file)
            throw tNetFileFault();
        tLineReader lines(file);
        net = newNet(lines);
        fillNet(*net, Sim, lines);
    });
    return net;
}

void CheckNetAsInstalled(const tMsgComponent& Component, const std::string& FileName)
{
    const auto* stored = dynamic_cast<const tMOPN*>(Component.Net.get());
    const std::string what = "the net of component ID=" + std::to_string(Component.Id) +
                             " is not the installed net '" + FileName + "': ";
    if (!stored)
        throw EKarvel(what + "it has none");
    if (!Component.Simulation)
        throw EKarvel(what + "it belongs to no simulation");
    const std::unique_ptr<tMOPN> installed = ReadPetriNetFile(*Component.Simulation, FileName);
    if (const std::string difference = NetDifference(*stored, *installed); !difference.empty())
        throw EKarvel(what + difference);
}

void CheckNetWhenLoaded(tKVLStream& Stream, const tMsgComponent& Component, std::string FileName)
{
    // References to objects still being built are set by actions queued during the load;
    // one queued from an action runs after all of them.
    Stream.WhenLoaded([&Stream, &Component, file = std::move(FileName)] {
        Stream.WhenLoaded([&Component, file] { CheckNetAsInstalled(Component, file); });
    });
}

void InstallPetriNetLoader() noexcept
{
    SetNetLoader([](tMsgComponent& Component) { LoadPetriNet(Component); });
}
