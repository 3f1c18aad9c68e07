// Model files: what they read to, and every refusal of one, in one line naming the file,
// the line and column, and the block.

#include "FlowRuns.h"

#include "blocks/ModelFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string header = "[model]\ntitle = \"t\"\ntime_unit = \"minute\"\n";
const std::string source = "[a]\nkind = \"source\"\ngap = { distribution = \"exponential\", "
                           "mean = 1 }\nto = \"s\"\n";
// Goes last in a case, so the places of the blocks before it stay put. It needs a route to 'o':
// where [s] is itself a sink, nothing leads here and the refusal falls on this block, at 10:2.
const std::string sink = "[o]\nkind = \"sink\"\n";

TEST(ModelFile, ReadsBlocksInTheirOrderWithTheirSettingsAsScenarioKeys)
{
    const auto model = ReadFlowModel(MM3Toml, "mm3.toml");
    ASSERT_EQ(model->Blocks.size(), 3u);
    EXPECT_EQ(model->Blocks[0].Name, "arrivals");
    EXPECT_EQ(model->Blocks[1].Kind, BlockKind::Server);
    EXPECT_EQ(model->Title, "M/M/3 queue");
    EXPECT_EQ(model->TimeUnits, "minutes");
    EXPECT_EQ(model->Length, 100000);
    // Every key of every block, its defaults completed, printed as a scenario.
    const Result print = RunFlow(MM3Toml, {"--print-scenario"});
    // The model sets neither first, limit, queue_capacity nor discipline, so these are the
    // completed defaults. Structure (kind, to) and run length are not printed, and 'out', a sink
    // without keys, gets no section. The whole text is compared, so a new key or default of a
    // source or server has to be added here.
    EXPECT_EQ(print.out,
              R"(# M/M/3 queue scenario: every key with the value in effect; times in minutes.
# Distributions: exponential, erlang, gamma, normal, uniform, beta, linear.

[arrivals]
gap.distribution = "exponential"
gap.mean = 0.4166666666666667
first = 0
limit = 0

[desk]
capacity = 3
duration.distribution = "exponential"
duration.mean = 1
queue_capacity = 0
discipline = "fifo"

[random]
streams = "standard"
)");
    // A scenario file of the model is a part of it.
    const std::string scenario = TestFile("busy.toml");
    // The stream is a temporary, closed at the end of the statement, so the text is in the file
    // before the tool opens it. The duration gives a mean alone, which is refused in a model file;
    // in a scenario the distribution still comes from the model.
    std::ofstream(scenario) << "[desk]\ncapacity = 4\nduration = { mean = 0.5 }\n";
    const Result busy = RunFlow(MM3Toml, {"--scenario", scenario, "--print-scenario"});
    EXPECT_NE(busy.out.find("capacity = 4\nduration.distribution = \"exponential\"\n"
                            "duration.mean = 0.5\n"),
              std::string::npos)
        << busy.out;
    // A route is structure and no scenario key, so it cannot be set, although desk does have a
    // 'to' in the model.
    const Result structure = RunFlow(MM3Toml, {"--set", "desk.to=elsewhere"});
    EXPECT_EQ(structure.err, "rendova-flow: --set desk.to=elsewhere: unknown key 'desk.to'\n");
}

TEST(ModelFile, RefusesAModelThatCannotRunAsWrittenInOneLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"[model\n", "1:7: Error while parsing table header: expected ']', saw '\\n'"},
        {source + sink, "no [model] table with the model's title and unit of time"},
        {header + "lenght = 5\n",
         "4:1: [model] has no key 'lenght' (its keys: title, time_unit, length, warm_up, table)"},
        {header + "length = 0\n", "4:10: model.length must be a number > 0 to 1e9, got 0"},
        {header + source + "[s]\nkind = \"servr\"\n",
         "9:8: block 's': unknown kind 'servr' (the kinds: source, queue, resource, seize, "
         "release, delay, server, branch, assign, sink)"},
        {header + source + "[s]\nto = \"o\"\n" + sink,
         "8:2: block 's' has no kind (one of source, queue, resource, seize, release, delay, "
         "server, branch, assign, sink)"},
        {header + source + "[s]\nkind = \"server\"\ncapacty = 2\nduration = 1\nto = \"o\"\n" + sink,
         "10:1: block 's' (a server) has no setting 'capacty' (its settings: capacity, duration, "
         "queue_capacity, discipline, duration.CLASS)"},
        {header + source + "[s]\nkind = \"server\"\nduration = 1\nto = \"x\"\n",
         "11:1: block 's' (a server) routes to no block 'x'"},
        {header + source + "[s]\nkind = \"server\"\nduration = 1\nto = \"a\"\n",
         "11:1: block 's' (a server) routes to 'a', a source, which takes no entities"},
        {header + source + "[s]\nkind = \"sink\"\n" + sink,
         "10:2: block 'o' (a sink): no route from a source reaches it"},
        {header + source + "[s]\nkind = \"sink\"\nto = \"s\"\n",
         "10:1: block 's' (a sink) takes no route"},
        {header + source +
             "[r]\nkind = \"resource\"\n[s]\nkind = \"seize\"\nresource = \"r\"\nto = \"o\"\n" +
             sink,
         "12:1: block 's' (a seize) seizes 'r', which no block releases"},
        {header + source +
             "[r]\nkind = \"resource\"\n[s]\nkind = \"seize\"\nresource = \"r\"\nto = \"b\"\n"
             "[b]\nkind = \"branch\"\nprobabilities = [0.5, 0.5]\nto = [\"f\", \"o\"]\n"
             "[f]\nkind = \"release\"\nresource = \"r\"\nto = \"o\"\n" +
             sink,
         "12:1: block 's' (a seize): entities that seize 'r' here can leave at 'o' still holding "
         "it"},
        {header + source +
             "[s]\nkind = \"queue\"\nto = \"d\"\n[d]\nkind = \"delay\"\nduration = 1\nto = "
             "\"o\"\n" +
             sink,
         "10:1: block 's' (a queue) leads to 'd', a delay, where no entity waits: a queue goes "
         "before a seize or a server"},
        {header + source +
             "[s]\nkind = \"branch\"\nprobabilities = [0.5, 0.5]\nto = [\"q\", \"d\"]\n"
             "[q]\nkind = \"queue\"\nto = \"d\"\n[d]\nkind = \"server\"\nduration = 1\nto = "
             "\"o\"\n" +
             sink,
         "11:1: block 's' (a branch) routes to 'd' past its queue 'q'"},
        {header + source +
             "[s]\nkind = \"branch\"\nprobabilities = [0.5, 0.5]\nto = [\"s2\", \"o\"]\n"
             "[s2]\nkind = \"assign\"\nset = { x = 1 }\nto = \"s\"\n" +
             sink,
         "11:1: block 's' (a branch): the route s -> s2 -> s can loop without time passing (a "
         "loop needs a delay or a server)"},
        {header + source +
             "[s]\nkind = \"server\"\nduration = 0\nto = \"b\"\n"
             "[b]\nkind = \"branch\"\nprobabilities = [0.5, 0.5]\nto = [\"s\", \"o\"]\n" +
             sink,
         "10:12: s.duration must be a number from 1e-6 to 1e9, got 0"},
        {header + source +
             "[s]\nkind = \"server\"\nduration = { distribution = \"exponential\", mean = -1 }\nto "
             "= \"o\"\n" +
             sink,
         "10:51: s.duration.mean must be a number > 0 and at most 1e9, got -1"},
        {header + source +
             "[s]\nkind = \"server\"\nduration = { distribution = \"erlang\", mean = 1 }\nto = "
             "\"o\"\n" +
             sink,
         "10:29: the erlang distribution of s.duration needs s.duration.phases"},
        {header + source + "[s]\nkind = \"server\"\nduration = { mean = 1 }\nto = \"o\"\n" + sink,
         "10:12: s.duration needs its distribution: exponential, erlang, gamma, normal, uniform, "
         "beta or linear"},
        {header + source +
             "[s]\nkind = \"server\"\nduration = { distribution = \"beta\", shape1 = 600, shape2 = "
             "1, low = 0, high = 1 }\nto = \"o\"\n" +
             sink,
         "10:29: s.duration: Beta.ResetPar : Shape1 > 500"},
        {header + source +
             "[s]\nkind = \"branch\"\nprobabilities = [0.5, 0.6]\nto = [\"o\", \"o\"]\n" + sink,
         "10:17: s.probabilities must add up to 1"},
        {header + source + "[s]\nkind = \"branch\"\nwhen = \"size > 1\"\nto = [\"o\", \"o\"]\n" +
             sink,
         "10:1: block 's' (a branch): 'size > 1' does not read: 'size' is no attribute of the "
         "model"},
        {header + source +
             "[s]\nkind = \"server\"\npriority = \"rank\"\nduration = 1\nto = \"o\"\n" + sink,
         "10:1: block 's' (a server) uses the attribute 'rank', which no source or assign sets"},
        {header + "[a]\nkind = \"source\"\ngap = 1e-9\nto = \"o\"\n" + sink,
         "6:7: a.gap must be a number from 1e-6 to 1e9, got 1.0000000000000001e-09"},
        {header +
             "[a]\nkind = \"source\"\ngap = { distribution = \"uniform\", low = 0, high = 0 }\nto "
             "= \"o\"\n" +
             sink,
         "6:24: a.gap: fewer than 1 draw in 100 reaches half a time unit (0.0000005), so the "
         "clock could stand still"},
        {header + "[a]\nkind = \"source\"\npopulation = 2\ngap = 1\nto = \"o\"\n" + sink,
         "4:2: block 'a' (a source) needs a gap or a population, not both"},
    };
    for (const auto& [toml, error] : cases) {
        const Result run = RunFlow(toml, {});
        EXPECT_EQ(run.status, 2) << toml;
        const std::string place = TestFile("model.toml");
        // A message with a place joins the path as path:9:8:, one without as path: and a space. A
        // place is recognised by a leading digit and a colon among the first six characters; with
        // no colon at all, find gives npos, which is not below 6.
        const std::string expected = "rendova-flow: " + place +
                                     (error.find(':') < 6 && std::isdigit(error[0]) ? ":" : ": ") +
                                     error + "\n";
        EXPECT_EQ(run.err, expected) << toml;
        EXPECT_EQ(run.out, "") << toml;
    }
}

TEST(ModelFile, AModelFileIsReadWholeOrRefused)
{
    const Result none = RunFlow(MM3Toml, {});
    EXPECT_EQ(none.status, 0) << none.err;
    std::ostringstream out, err;
    // /dev/zero has no end, so a tool that read it to the end would never return: the refusal has
    // to rest on the kind of file. RunFlowFile is called directly because RunFlow always puts the
    // path of a regular file first.
    EXPECT_EQ(RunFlowFile("rendova-flow", {"/dev/zero"}, out, err, false), 2);
    EXPECT_EQ(err.str(), "rendova-flow: /dev/zero: cannot read the model: not a regular file (a "
                         "FIFO, a device or a socket)\n");
    std::ostringstream out2, err2;
    EXPECT_EQ(RunFlowFile("rendova-flow", {}, out2, err2, false), 2);
    EXPECT_EQ(err2.str(), "rendova-flow: no model file; see rendova-flow --help\n");
}

TEST(ModelFile, NoOutputReplacesTheModelFile)
{
    const std::string model = TestFile("model.toml");
    const std::string dir = std::filesystem::path(model).parent_path().string();
    // Has to succeed before the cases: it leaves model.toml for the link to point at and s.json
    // for the merge to read.
    ASSERT_EQ(RunFlow(MM3Toml, {"--replications", "2", "--json", TestFile("s.json")}).status, 0);
    // The folder is not cleared between runs and create_symlink throws when the name is taken, so
    // a link left by an earlier run goes first. Removing a file that is not there is no error.
    std::filesystem::remove(TestFile("link.toml"));
    std::filesystem::create_symlink(model, TestFile("link.toml"));
    // The message names the model's own path, however the option spelt it. The path through "/./"
    // and the link are other strings for the same file, so a plain comparison of the texts would
    // let both through.
    const std::string refusal = "would replace the model file '" + model + "'\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--json", dir + "/./model.toml"}, "rendova-flow: --json " + refusal},
        {{"--trace", TestFile("link.toml")}, "rendova-flow: --trace " + refusal},
        {{"--checkpoint-at", "5", "--checkpoint", model}, "rendova-flow: --checkpoint " + refusal},
        {{"merge", "--json", model, TestFile("s.json")}, "rendova-flow merge: --json " + refusal},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(args.front());
        const Result run = RunFlow(MM3Toml, args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, line);
        // RunFlow writes the model afresh before each run, so a difference here comes from the run
        // just made, not from an earlier case.
        EXPECT_EQ(slurp(model), MM3Toml);
    }
}

} // namespace
