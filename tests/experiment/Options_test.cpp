#include "experiment/Options.h"

#include <gtest/gtest.h>

namespace {

TEST(Options, DefaultsAndEveryOption)
{
    const BatchOptions none = ParseOptions({});
    EXPECT_EQ(none.Days, 1);
    EXPECT_EQ(none.Replications, 1);
    EXPECT_FALSE(none.GlobalSeed);
    EXPECT_TRUE(none.CsvPath.empty());
    EXPECT_FALSE(none.Help);

    const BatchOptions all =
        ParseOptions({"--days", "3", "--replications=10", "--global-seed", "4294967295", "--csv",
                      "-", "--json=out.json", "--trace", "t.log", "--days", "1000000"});
    EXPECT_EQ(all.Days, 1000000); // the last of a repeated option
    EXPECT_EQ(all.Replications, 10);
    EXPECT_EQ(all.GlobalSeed, 4294967295u);
    EXPECT_EQ(all.CsvPath, "-");
    EXPECT_EQ(all.JsonPath, "out.json");
    EXPECT_EQ(all.TracePath, "t.log");
    EXPECT_TRUE(ParseOptions({"--help"}).Help);
    EXPECT_EQ(ParseOptions({"--global-seed", "0"}).GlobalSeed, 0u);
}

TEST(Options, BadCommandLinesNameTheOptionOrValue)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--days", "0"}, "invalid value '0' for --days (expected an integer from 1 to 1000000)"},
        {{"--days", "1000001"},
         "invalid value '1000001' for --days (expected an integer from 1 to 1000000)"},
        {{"--days", "1.5"},
         "invalid value '1.5' for --days (expected an integer from 1 to 1000000)"},
        {{"--days", " 2"}, "invalid value ' 2' for --days (expected an integer from 1 to 1000000)"},
        {{"--days="}, "invalid value '' for --days (expected an integer from 1 to 1000000)"},
        {{"--days"}, "option --days needs a value"},
        {{"--replications", "-1"},
         "invalid value '-1' for --replications (expected an integer from 1 to 1000000)"},
        {{"--replications", "1000001"},
         "invalid value '1000001' for --replications (expected an integer from 1 to 1000000)"},
        {{"--global-seed", "4294967296"},
         "invalid value '4294967296' for --global-seed (expected an integer from 0 to 4294967295)"},
        {{"--global-seed", "-1"},
         "invalid value '-1' for --global-seed (expected an integer from 0 to 4294967295)"},
        {{"--csv="}, "option --csv needs a file name"},
        {{"--trace"}, "option --trace needs a value"},
        {{"--frobnicate", "3"}, "unknown option '--frobnicate'"},
        {{"--Days", "3"}, "unknown option '--Days'"},
        {{"3"}, "unexpected argument '3'"},
        {{"-d"}, "unexpected argument '-d'"},
        {{"--"}, "unexpected argument '--'"},
        {{"--csv", "-", "--json", "-"},
         "only one of --csv, --json and --trace may write to standard output"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            (void)ParseOptions(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
