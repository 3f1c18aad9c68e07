/*
 * Checks how the text of a Petri net file becomes a net of transitions and edges, and how bad text
 * is refused. Text built by joined or oneEdge is loaded through the fixture's manager, after which
 * the tests look at net(), its printed form or the error. The text runs in a fixed order: a title,
 * a line whose content does not matter, the two counts, the transition lines, a separator line and
 * the edge lines. Transitions and edges are numbered from 1, and FirstEdge ties them together as a
 * running sum of the transitions' edge counts, closed by a sentinel transition.
 */
#include "NetFixture.h"

#include "persistence/DynArray.h"
#include "petri/Print.h"

#include <limits>
#include <sstream>

namespace {

// End follows every line, the last one included, so {"a", "b"} gives "a\r\nb\r\n". A case without
// a final line end has to cut it off afterwards.
std::string joined(std::initializer_list<std::string_view> Lines, std::string_view End = "\r\n")
{
    std::string text;
    for (std::string_view line : Lines)
        text.append(line).append(End);
    return text;
}

// The example net: two transitions, one edge.
const std::initializer_list<std::string_view> exampleLines = {
    "Repair net",
    "transitions;edges",
    "2;1",
    "1;1;DT;ProcesOpravy;-",
    "0;0;ST;-;End",
    "",
    "1;2;Start;ProcesOpravy;-;-;Exec;-;A",
};

// A net with one transition and one edge whose edge line is Edge.
std::string oneEdge(std::string_view Edge)
{
    // The only transition claims one edge, which keeps its count in step with the header's 1;1. A
    // failing load can then be put down to the edge line alone.
    return joined({"net", "", "1;1", "0;1;DT;-;-", "", Edge});
}

// Counts this process's descriptors through Linux's /proc. The iterator's own open directory is
// counted too, so the number only means something when compared with another call's result.
std::size_t openFileCount()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return std::size_t(std::distance(begin(fds), end(fds)));
}

// Gives the whole net as one string, so that two loads can be compared without going through their
// fields.
std::string printed(const tMOPN& Net)
{
    std::ostringstream out;
    PrintNet(out, Net);
    return out.str();
}

using Loader = NetFixture;

TEST_F(Loader, TheExampleFileGivesTheNetItDescribes)
{
    load(joined(exampleLines));
    tMOPN* n = net();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Owner, manager);
    // The loader also enters the net in the simulation's list, which must hold it exactly once.
    EXPECT_EQ(sim.NetList, std::vector<tNetBase*>{n});
    ASSERT_EQ(n->VertexCount(), 2);
    ASSERT_EQ(n->EdgeCount, 1);
    // Two transitions plus the sentinel make three entries, while VertexCount leaves the sentinel
    // out.
    EXPECT_EQ(DynDim1(n->Vertices), 3);
    EXPECT_EQ(DynDim2(n->Vertices), sizeof(void*));
    EXPECT_TRUE(n->Instances.IsEmpty());

    const tVertex& t1 = *n->Vertex(1);
    EXPECT_EQ(t1.Marking, 1);
    EXPECT_EQ(t1.TransitionKind, tTransitionKind::tkDT);
    EXPECT_EQ(t1.FirstEdge, 1);
    // The registry gives 302 for ProcesOpravy; the "-" of the second transition gives 0 instead.
    EXPECT_EQ(t1.NamedValue, 302);
    EXPECT_EQ(t1.IsEnd, 0);
    const tVertex& t2 = *n->Vertex(2);
    EXPECT_EQ(t2.Marking, 0);
    EXPECT_EQ(t2.TransitionKind, tTransitionKind::tkST);
    // FirstEdge starts at 1 and grows by each transition's edge count: 1, then 1 + 1 = 2, then 2 +
    // 0 = 2 for the sentinel. A transition without edges therefore starts where the next one does.
    EXPECT_EQ(t2.FirstEdge, 2);
    EXPECT_EQ(t2.NamedValue, 0);
    EXPECT_EQ(t2.IsEnd, 1);
    EXPECT_EQ(n->Vertex(3)->FirstEdge, 2);
    // The marking is indexed from 0, unlike Vertex and Edge, so transition 1 has its tokens at
    // index 0.
    EXPECT_EQ(n->InitialState->MarkingAt(0), 1);
    EXPECT_EQ(n->InitialState->MarkingAt(1), 0);

    const tEdge& e = *n->Edge(1);
    EXPECT_EQ(e.Target, 2);
    EXPECT_EQ(e.PlaceKind, tPlaceKind::pkStart);
    EXPECT_EQ(e.Component, repair);
    EXPECT_EQ(e.ComponentValue, 302);
    EXPECT_EQ(e.ParamA, 0);
    EXPECT_EQ(e.ParamB, 0);
    EXPECT_EQ(e.EdgeKind, tEdgeKind::ekExec);
    EXPECT_EQ(e.ParamC, 0);
    ASSERT_NE(e.FormType, nullptr);
    EXPECT_EQ(e.FormType->Spec, "A");
    // Letter is the character code of 'A', and Number is -1 because no digits follow the letter.
    EXPECT_EQ(e.FormType->Letter, 65);
    EXPECT_EQ(e.FormType->Number, -1);
    EXPECT_EQ(e.FormType->Form, formA);

    // The printout calls an edge a place. This text is compared literally, so any change of
    // wording in PrintNet has to be repeated here.
    EXPECT_EQ(printed(*n),
              "2 transitions, 1 place\n"
              "transition 1: DT, tokens 1, named value 302, first place 1\n"
              "  place 1 -> transition 2: Start, component ProcesOpravy (302), "
              "A 0, B 0, Exec, C 0, form A (letter 65, number -1, message form \"A\")\n"
              "transition 2: ST, tokens 0, named value 0, end, first place 2\n"
              "end of places: 2\n");
}

TEST_F(Loader, LinesEndingInALineFeedAloneReadLikeCrLfLines)
{
    load(joined(exampleLines, "\r\n"));
    const std::string crlf = printed(*net());
    load(joined(exampleLines, "\n"));
    EXPECT_EQ(printed(*net()), crlf);
    // The last line needs no line end at all.
    std::string unended = joined(exampleLines, "\n");
    // Removing one character is enough only because the end here is a single "\n"; with "\r\n" a
    // carriage return would stay behind.
    unended.pop_back();
    load(unended);
    EXPECT_EQ(printed(*net()), crlf);
}

// With no transitions the sentinel itself is transition 1, and its FirstEdge of 1 lies past the
// zero edges. The edge array and the initial state's arrays stay null, so code walking them must
// go by the counts. The third header column is ignored.
TEST_F(Loader, NoTransitionsAndNoEdgesLeaveTheSentinelAlone)
{
    load(joined({"empty", "", "0;0;whatever", "separator"}));
    tMOPN* n = net();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->VertexCount(), 0);
    EXPECT_EQ(DynDim1(n->Vertices), 1);
    EXPECT_EQ(n->Vertex(1)->FirstEdge, 1);
    EXPECT_EQ(n->Vertex(1)->TransitionKind, tTransitionKind::tkUnset);
    EXPECT_EQ(n->EdgeCount, 0);
    EXPECT_EQ(n->Edges, nullptr);
    EXPECT_EQ(n->InitialState->Marking, nullptr);
    EXPECT_EQ(n->InitialState->Lists, nullptr);
    EXPECT_EQ(n->InitialState->Flags, nullptr);
}

// Empty columns vanish, so "1;;2" gives two columns and the later ones move left; this is why the
// nets write "-" for nothing. A quote of either kind protects semicolons up to its partner, or to
// the end of the line if it has none, and stays in the text. Carriage returns and line feeds are
// dropped at the start of a column but kept at its end, while blanks and tabs are kept everywhere.
TEST(SplitNetLine, ColumnsAreSplitExactlyAsWritten)
{
    using C = std::vector<std::string>;
    const struct {
        std::string_view line;
        C columns;
    } cases[] = {
        {"1;;2;DT;-;-", C{"1", "2", "DT", "-", "-"}},
        {";a;;", C{"a"}},
        {"", C{}},
        {";;;", C{}},
        {"a;'b;c';d", C{"a", "'b;c'", "d"}},
        {"\"x;'y\";z", C{"\"x;'y\"", "z"}},
        {"a'b;c'd;e", C{"a'b;c'd", "e"}},
        {"'open;x", C{"'open;x"}},
        {"\r\na;\r\rb", C{"a", "b"}},
        {"a\r;b\n;\r;", C{"a\r", "b\n"}},
        {" DT ;\t-", C{" DT ", "\t-"}},
        {std::string_view("a\0b;c", 5), C{std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitNetLine(c.line), c.columns) << c.line;
}

TEST_F(Loader, AQuotedSectionKeepsItsSemicolonAndQuotes)
{
    // The address is registered with its quotes, since the splitter leaves them in the column and
    // the lookup compares the text as it stands.
    sim.RegisterAddress(repair, "'a;b'", 77);
    load(joined({"net", "", "1;0", "0;0;DT;'a;b';-", ""}));
    EXPECT_EQ(net()->Vertex(1)->NamedValue, 77);
}

TEST_F(Loader, TokensAreCompared)
{
    // End in another case, or any other text, leaves IsEnd at 0.
    for (std::string_view end : {"End", "end", "END", "-", "Ende"}) {
        load(joined({"net", "", "1;0", std::string("0;0;ST;-;").append(end), ""}));
        EXPECT_EQ(net()->Vertex(1)->IsEnd, end == "End") << end;
    }
    // Takes every token of the table through the loader and back: the kind stored in the edge,
    // used as an index, must find the same token again.
    for (std::string_view kind : PlaceKindTokens) {
        load(oneEdge(std::string("x;1;").append(kind).append(";-;-;-;Fict;-;-")));
        EXPECT_EQ(PlaceKindTokens[std::size_t(net()->Edge(1)->PlaceKind)], kind);
        EXPECT_EQ(net()->Edge(1)->EdgeKind, tEdgeKind::ekFict);
    }
}

TEST_F(Loader, EdgeColumnsResolveNamesThroughTheRegistryFirstMatchFirst)
{
    // ProcesOpravy now stands for both 302 and 999. ParamA below must be 302, the entry registered
    // earlier.
    sim.RegisterAddress(prepare, "ProcesOpravy", 999); // a second entry of the same name
    // The first column is only a label. The fourth gives both the component and its value, whereas
    // A, B and C take only the value. Columns after the ninth are ignored, and "-" as the form
    // leaves FormType null.
    load(oneEdge("e1;7;Request;ManagerServisnychJam;ProcesOpravy;ProcesPripravy;Exec;"
                 "ManagerServisnychJam;-;ignored;columns"));
    const tEdge& e = *net()->Edge(1);
    EXPECT_EQ(e.Target, 7);
    EXPECT_EQ(e.PlaceKind, tPlaceKind::pkRequest);
    EXPECT_EQ(e.Component, manager);
    EXPECT_EQ(e.ComponentValue, 301);
    EXPECT_EQ(e.ParamA, 302);
    EXPECT_EQ(e.ParamB, 303);
    EXPECT_EQ(e.ParamC, 301);
    EXPECT_EQ(e.FormType, nullptr);
}

// A specification is one character, then optionally "*" or a whole number. A letter must be the
// name of a registered form, while "=", "+" and "~" take whichever form is first. Thus "A-3" gives
// letter 65 and number -3, and "+3" gives 43 and 3.
TEST_F(Loader, FormSpecificationsNameAFormOrTheFirstOne)
{
    const struct {
        std::string_view spec;
        std::int32_t letter;
        std::int32_t number;
        bool first; // the first registered form rather than the one named "A"
    } cases[] = {
        {"A", 65, -1, false}, {"A*", 65, -1, false}, {"A12", 65, 12, false}, {"A-3", 65, -3, false},
        {"=", 61, -1, true},  {"+3", 43, 3, true},   {"~*", 126, -1, true},
    };
    auto* first = new CountedMessage(&sim);
    first->FormName = "Z";
    // The fixture's form is taken out and registered again behind "Z". While it was first itself,
    // a search by name and a choice of the first form would give the same result.
    sim.FormList.First()->Unlink();
    sim.RegisterMessageForm(first); // "Z" first, then "A"
    sim.RegisterMessageForm(formA);
    for (const auto& c : cases) {
        load(oneEdge(std::string("x;1;Send;-;-;-;Exec;-;").append(c.spec)));
        const tFormType* form = net()->Edge(1)->FormType.get();
        ASSERT_NE(form, nullptr) << c.spec;
        EXPECT_EQ(form->Spec, c.spec);
        EXPECT_EQ(form->Letter, c.letter) << c.spec;
        EXPECT_EQ(form->Number, c.number) << c.spec;
        EXPECT_EQ(form->Form, c.first ? first : formA) << c.spec;
    }
    // These fail through an unregistered name, a wrong case, or a remainder that is neither "*"
    // nor a number.
    for (std::string_view bad : {"B", "Ax", "A+", "A 1", "a", "=x", "AB"})
        EXPECT_NE(loadError(oneEdge(std::string("x;1;Send;-;-;-;Exec;-;").append(bad))), "") << bad;
}

TEST_F(Loader, WithoutFormsTheFirstFormIsNone)
{
    sim.FormList.Clear();
    load(oneEdge("x;1;Send;-;-;-;Exec;-;="));
    // The specification is still recorded when no form exists; only its Form is null, so readers
    // must check both pointers. A form asked for by name fails instead.
    EXPECT_EQ(net()->Edge(1)->FormType->Form, nullptr);
    EXPECT_NE(loadError(oneEdge("x;1;Send;-;-;-;Exec;-;A")), "");
}

// Each cause of failure, as a whole file, and whether the net is attached by then.
TEST_F(Loader, EveryFailureIsTheSingleMessage)
{
    const std::string goodEdge = "x;1;Send;-;-;-;Exec;-;A";
    // The net is attached once the header has been accepted, so errors in the header leave none
    // and later errors leave a partly filled one. The limits are 65534 transitions and 65535
    // edges; the row with both at their largest fails only for want of lines, as its attached net
    // shows. 4294967297 is 2^32 + 1 and would pass as 1 if it were cut to 32 bits.
    const struct {
        std::string why;
        std::string file;
        bool attached;
    } cases[] = {
        {"no header line", joined({"net", ""}), false},
        {"one header column", joined({"net", "", "1"}), false},
        {"header V not an integer", joined({"net", "", "1.0;0"}), false},
        {"header E not an integer", joined({"net", "", "1;x"}), false},
        {"header with a blank", joined({"net", "", " 1;0"}), false},
        {"header beyond 32 bits", joined({"net", "", "4294967297;0"}), false},
        {"negative V", joined({"net", "", "-1;0"}), false},
        {"negative E", joined({"net", "", "0;-1"}), false},
        {"V too large", joined({"net", "", "65535;0"}), false},
        {"E too large", joined({"net", "", "0;65536"}), false},
        {"largest counts, no lines", joined({"net", "", "65534;65535"}), true},
        {"missing transition line", joined({"net", "", "1;0"}), true},
        {"four transition columns", joined({"net", "", "1;0", "0;0;DT;-", ""}), true},
        {"transition tokens", joined({"net", "", "1;0", "x;0;DT;-;-", ""}), true},
        {"transition edge count", joined({"net", "", "1;0", "0;1e1;DT;-;-", ""}), true},
        {"lower-case kind", joined({"net", "", "1;0", "0;0;dt;-;-", ""}), true},
        {"kind with a blank", joined({"net", "", "1;0", "0;0;DT ;-;-", ""}), true},
        {"unknown transition name", joined({"net", "", "1;0", "0;0;DT;Nobody;-", ""}), true},
        {"name in another case", joined({"net", "", "1;0", "0;0;DT;procesopravy;-", ""}), true},
        {"missing edge line", joined({"net", "", "1;1", "0;1;DT;-;-", ""}), true},
        {"eight edge columns", oneEdge("x;1;Send;-;-;-;Exec;-"), true},
        {"edge target", oneEdge("x;one;Send;-;-;-;Exec;-;A"), true},
        {"lower-case place kind", oneEdge("x;1;send;-;-;-;Exec;-;A"), true},
        {"lower-case edge kind", oneEdge("x;1;Send;-;-;-;exec;-;A"), true},
        {"unknown component", oneEdge("x;1;Send;Nobody;-;-;Exec;-;A"), true},
        {"unknown A", oneEdge("x;1;Send;-;Nobody;-;Exec;-;A"), true},
        {"unknown B", oneEdge("x;1;Send;-;-;Nobody;Exec;-;A"), true},
        {"unknown C", oneEdge("x;1;Send;-;-;-;Exec;Nobody;A"), true},
        {"unknown form", oneEdge("x;1;Send;-;-;-;Exec;-;B"), true},
        {"form number", oneEdge("x;1;Send;-;-;-;Exec;-;A1x"), true},
    };
    // Taken before the failing loads, so a file left open by any of them would show in the count
    // at the end.
    const std::size_t openFiles = openFileCount();
    for (const auto& c : cases) {
        // Without this a net left by the row before could be mistaken for one attached by this
        // row.
        manager->ReleaseNet();
        EXPECT_NE(loadError(c.file), "") << c.why;
        EXPECT_EQ(net() != nullptr, c.attached) << c.why;
        EXPECT_EQ(sim.NetList.size(), c.attached ? 1u : 0u) << c.why;
    }
    // A sound file must still load after all the failures.
    EXPECT_EQ(loadError(oneEdge(goodEdge)), "");
    EXPECT_EQ(openFileCount(), openFiles); // every file was closed
}

TEST_F(Loader, AMissingFileCannotBeRead)
{
    manager->FileName = "/nonexistent/folder/net.txt";
    try {
        manager->LoadNet();
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_STREQ(e.what(), "Unable to read Petri Net file /nonexistent/folder/net.txt.");
    }
    EXPECT_EQ(net(), nullptr);
}

// A file read once is kept for the next loads only while it stays the file it was: one
// that changes is read again, and one that is gone cannot be read.
TEST_F(Loader, AFileIsReadAgainWhenItChangesAndNotAtAllWhenGone)
{
    std::string path;
    {
        // The file lasts only as long as this block, so its path is copied out for the load that
        // must fail afterwards.
        TempFile file(joined(exampleLines));
        path = file.Path;
        manager->FileName = path;
        manager->LoadNet();
        const std::string first = printed(*net());
        // Loading the unchanged file again must give an equal net, whether or not its text was
        // kept from the first time.
        manager->LoadNet();
        EXPECT_EQ(printed(*net()), first);
        // The temporary stream is closed at the end of this statement, so the new text is fully
        // written before the next load.
        std::ofstream(path, std::ios::binary) << oneEdge("1;1;Send;-;-;-;Exec;-;-");
        manager->LoadNet();
        EXPECT_EQ(net()->VertexCount(), 1);
        EXPECT_EQ(net()->Edge(1)->PlaceKind, tPlaceKind::pkSend);
    }
    try {
        manager->LoadNet();
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_EQ(e.what(), NetFileErrorText(path));
    }
}

TEST_F(Loader, AnEmptyFileNameReadsNothing)
{
    // An empty name means a component without a net: the load returns without an error and
    // attaches nothing.
    manager->FileName = "";
    manager->LoadNet();
    EXPECT_EQ(net(), nullptr);
    EXPECT_TRUE(sim.NetList.empty());
}

TEST_F(Loader, FewerEdgeLinesThanEdgesKeepTheEdgesReadSoFar)
{
    EXPECT_NE(loadError(joined({"net", "", "1;3", "0;3;ST;-;-", "", "a;1;Hold;-;-;-;Exec;-;-",
                                "b;1;Program;-;-;-;Fict;-;-"})),
              "");
    tMOPN* n = net();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(sim.NetList, std::vector<tNetBase*>{n});
    EXPECT_EQ(n->Vertex(1)->TransitionKind, tTransitionKind::tkST);
    // The sentinel follows from the written count, 1 + 3 = 4, and is already set although only two
    // edge lines were read.
    EXPECT_EQ(n->Vertex(2)->FirstEdge, 4);
    EXPECT_EQ(n->Edge(1)->PlaceKind, tPlaceKind::pkHold);
    EXPECT_EQ(n->Edge(2)->PlaceKind, tPlaceKind::pkProgram);
    EXPECT_EQ(n->Edge(3)->PlaceKind, tPlaceKind::pkNoPlace); // still as created
    EXPECT_EQ(n->Edge(3)->EdgeKind, tEdgeKind::ekUnset);
}

// The file's counts and targets are stored unchecked; Vertex and EdgesOf do the limiting when they
// are asked. Code that uses FirstEdge or Target directly must check the range itself.
TEST_F(Loader, EdgeCountsAndTargetsAreTakenAsWrittenButNeverReadOutside)
{
    // Edge counts 2 and 5 for three edges, a target beyond the net and one below it.
    load(joined({"net", "", "2;3", "0;2;DT;-;-", "0;5;DT;-;-", "", "a;9;Send;-;-;-;Exec;-;-",
                 "b;-4;Send;-;-;-;Exec;-;-", "c;2;Send;-;-;-;Exec;-;-"}));
    tMOPN* n = net();
    // 1 + 2 + 5 = 8, although the net has only three edges.
    EXPECT_EQ(n->Vertex(3)->FirstEdge, 8);
    EXPECT_EQ(n->Vertex(n->Edge(1)->Target), nullptr);
    EXPECT_EQ(n->Vertex(n->Edge(2)->Target), nullptr);
    EXPECT_EQ(n->EdgesOf(1).First, 1);
    EXPECT_EQ(n->EdgesOf(1).Last, 2);
    EXPECT_EQ(n->EdgesOf(2).First, 3);
    EXPECT_EQ(n->EdgesOf(2).Last, 3); // cut at the third edge
    // A range with First above Last is empty, as it is here for the sentinel.
    EXPECT_GT(n->EdgesOf(3).First, n->EdgesOf(3).Last);
    EXPECT_NE(printed(*n).find("note: the transitions' place counts do not match"),
              std::string::npos);

    // Negative and huge counts wrap instead of overflowing; ranges stay inside.
    load(joined({"net", "", "3;1", "0;2147483647;DT;-;-", "0;2147483647;DT;-;-",
                 "0;-2147483648;DT;-;-", "", "a;1;Send;-;-;-;Exec;-;-"}));
    // The load has replaced the net, so the pointer taken before it must not be used any more.
    n = net();
    EXPECT_EQ(n->Vertex(2)->FirstEdge, std::numeric_limits<std::int32_t>::min()); // 1 + 2^31 - 1
    EXPECT_EQ(n->Vertex(3)->FirstEdge, -1);
    // -1 + (-2^31) falls one below the smallest 32-bit value and wraps round to the largest.
    EXPECT_EQ(n->Vertex(4)->FirstEdge, std::numeric_limits<std::int32_t>::max());
    // Runs from 0, below the first transition, to 4, the sentinel, so numbers at both outer edges
    // are covered as well.
    for (std::int32_t v = 0; v <= 4; ++v) {
        const auto range = n->EdgesOf(v);
        if (range.First <= range.Last) {
            EXPECT_TRUE(range.First >= 1 && range.Last <= n->EdgeCount) << v;
        }
    }
    (void)printed(*n);
}

TEST_F(Loader, ARepeatedPreparationReleasesTheNetOfTheFailedOne)
{
    TempFile file(joined({"net", "", "1;1", "0;1;DT;-;-", ""})); // its edge line is missing
    manager->FileName = file.Path;
    // Running prepares the simulation first, which loads the net. The error leaves Initialized
    // false, so the next Run prepares again.
    EXPECT_THROW(sim.Run(10), EKarvel);
    EXPECT_FALSE(sim.Initialized);
    ASSERT_NE(net(), nullptr);
    tNetBase* failed = net();
    EXPECT_EQ(sim.NetList, std::vector<tNetBase*>{failed});

    std::ofstream(file.Path, std::ios::binary) << joined(exampleLines);
    EXPECT_THROW(sim.Run(10), EKarvel); // loads, then finds nothing to deliver
    EXPECT_TRUE(sim.Initialized);
    ASSERT_NE(net(), nullptr);
    // Exactly one entry shows that the failed net has left the list. Comparing with the old
    // pointer would prove little, since a new net may be given the same address.
    EXPECT_EQ(sim.NetList, std::vector<tNetBase*>{net()});
    EXPECT_EQ(net()->EdgeCount, 1);
    EXPECT_EQ(net()->Edge(1)->Target, 2);
}

TEST_F(Loader, AFailedRunLeavesTheSimulationUnprepared)
{
    // XT is no transition kind, so the preparation fails on the first transition line.
    TempFile file(joined({"net", "", "1;0", "0;0;XT;-;-", ""}));
    manager->FileName = file.Path;
    try {
        sim.Run(10);
        FAIL();
    } catch (const EKarvel& e) {
        EXPECT_EQ(e.what(), NetFileErrorText(file.Path));
    }
    EXPECT_FALSE(sim.Initialized);
}

// A component's net compared with the file it should have come from: equal but for the
// instances it runs, or refused with the first difference.
TEST_F(Loader, ANetIsComparedWithTheInstalledFile)
{
    const TempFile installed(joined(exampleLines));
    const std::string_view first = "1;1;DT;ProcesOpravy;-", second = "0;0;ST;-;End",
                           place = "1;2;Start;ProcesOpravy;-;-;Exec;-;A";
    // Builds a net of the same size as the installed one with single lines exchanged. Its title
    // differs from the installed file's, yet the comparison does not report that.
    auto example = [](std::string_view First, std::string_view Second, std::string_view Place) {
        return joined({"n", "", "2;1", First, Second, "", Place});
    };
    struct Case {
        const char* name;
        std::string file;
        std::string difference; // "" for the same net
    };
    // The message names the component's own count before the installed one: "2 places, not 1". In
    // the row with one place more, the first transition's edge count differs too, but the totals
    // are reported first.
    const Case cases[] = {
        {"same", joined(exampleLines), ""},
        {"line feeds", joined(exampleLines, "\n"), ""},
        {"tokens", example("2;1;DT;ProcesOpravy;-", second, place), "transition 1 differs"},
        {"end", example(first, "0;0;ST;-;-", place), "transition 2 differs"},
        {"addressee", example(first, second, "1;2;Start;ProcesPripravy;-;-;Exec;-;A"),
         "place 1 differs"},
        {"form", example(first, second, "1;2;Start;ProcesOpravy;-;-;Exec;-;-"), "place 1 differs"},
        {"one place more",
         joined({"n", "", "2;2", "1;2;DT;ProcesOpravy;-", second, "", place,
                 "1;0;Notice;ManagerServisnychJam;-;-;Exec;-;A"}),
         "it has 2 places, not 1"},
        {"one transition less", joined({"n", "", "1;1", first, "", place}),
         "it has 1 transitions, not 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.file);
        try {
            CheckNetAsInstalled(*manager, installed.Path);
            // Reached only when the comparison raised nothing, which is right just for the rows
            // without a difference.
            EXPECT_EQ(c.difference, "");
        } catch (const EKarvel& e) {
            EXPECT_EQ(e.what(), "the net of component ID=101 is not the installed net '" +
                                    installed.Path + "': " + c.difference);
        }
    }
    manager->ReleaseNet();
    // A component with no net is refused as well, rather than taken as equal.
    EXPECT_THROW(CheckNetAsInstalled(*manager, installed.Path), EKarvel);
    load(joined(exampleLines));
    // The net itself matches here; the missing file alone causes the error.
    EXPECT_THROW(CheckNetAsInstalled(*manager, installed.Path + ".missing"), EKarvel);
}

TEST_F(Loader, NetsGoWithTheirComponents)
{
    load(joined(exampleLines));
    delete manager;
    // The fixture still holds this pointer, which would otherwise refer to the deleted component.
    manager = nullptr;
    EXPECT_TRUE(sim.NetList.empty());
    // The example's edge points at the registered form but does not own it, so deleting the net
    // must leave the form alive.
    EXPECT_EQ(CountedMessage::Alive, 1); // the registered form stays
}

} // namespace
