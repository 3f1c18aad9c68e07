// The guides show only code that compiles: every C++ and CMake excerpt of
// docs/writing-a-model.md must appear, line for line, in a source of examples/queue, every
// one of docs/petri-nets.md in a source of model/ or petri/, and every C++, CMake and model
// file excerpt of docs/modelling-with-blocks.md in a file of examples/blocks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::filesystem::path root = RENDOVA_SOURCE_DIR;

std::string readFile(const std::filesystem::path& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Excerpt {
    int Line; // of the opening fence
    std::string Text;
};

// The bodies of the blocks fenced with ```cpp, ```cmake or ```toml.
std::vector<Excerpt> codeExcerpts(const std::string& Markdown)
{
    std::vector<Excerpt> excerpts;
    std::istringstream in(Markdown);
    std::string line;
    int number = 0;
    Excerpt* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (open) {
            if (line == "```")
                open = nullptr;
            else
                open->Text += line + "\n";
        } else if (line == "```cpp" || line == "```cmake" || line == "```toml") {
            excerpts.push_back({number, ""});
            open = &excerpts.back();
        }
    }
    EXPECT_EQ(open, nullptr) << "a code block is not closed";
    return excerpts;
}

// Every excerpt of Doc appears in one of the files below Folders.
void expectExcerptsIn(const std::string& Doc, const std::vector<std::string>& Folders,
                      std::size_t AtLeast)
{
    const std::string markdown = readFile(root / Doc);
    ASSERT_FALSE(markdown.empty()) << Doc;
    std::vector<std::string> sources;
    for (const std::string& folder : Folders)
        for (const auto& entry : std::filesystem::directory_iterator(root / folder))
            if (entry.is_regular_file())
                sources.push_back(readFile(entry.path()));

    const std::vector<Excerpt> excerpts = codeExcerpts(markdown);
    EXPECT_GE(excerpts.size(), AtLeast) << Doc;
    for (const Excerpt& excerpt : excerpts) {
        bool found = false;
        for (const std::string& source : sources)
            found = found || source.find(excerpt.Text) != std::string::npos;
        EXPECT_TRUE(found) << Doc << ":" << excerpt.Line << ": not in the sources:\n"
                           << excerpt.Text;
    }
}

TEST(Guide, EveryExcerptAppearsInTheExampleSources)
{
    expectExcerptsIn("docs/writing-a-model.md", {"examples/queue"}, 10);
}

// The page on nets shows the depot's code, and the repair shop's net as the file has it.
TEST(Guide, ThePetriNetPageShowsTheDepotsCodeAndNet)
{
    expectExcerptsIn("docs/petri-nets.md", {"model", "petri"}, 5);
    std::string net = readFile(root / "model" / "nets" / "repair-shop.net");
    std::erase(net, '\r');
    EXPECT_NE(readFile(root / "docs" / "petri-nets.md").find("```text\n" + net + "```\n"),
              std::string::npos);
}

TEST(Guide, EveryBlockExcerptAppearsInTheBlockExamples)
{
    expectExcerptsIn("docs/modelling-with-blocks.md", {"examples/blocks"}, 5);
}

} // namespace
