// The model-writing guide shows only code that compiles: every C++ and CMake excerpt in
// docs/writing-a-model.md must appear, line for line, in a source of examples/queue.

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

// The bodies of the blocks fenced with ```cpp or ```cmake.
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
        } else if (line == "```cpp" || line == "```cmake") {
            excerpts.push_back({number, ""});
            open = &excerpts.back();
        }
    }
    EXPECT_EQ(open, nullptr) << "a code block is not closed";
    return excerpts;
}

TEST(Guide, EveryExcerptAppearsInTheExampleSources)
{
    const std::string guide = readFile(root / "docs" / "writing-a-model.md");
    ASSERT_FALSE(guide.empty());
    std::vector<std::string> sources;
    for (const auto& entry : std::filesystem::directory_iterator(root / "examples" / "queue"))
        sources.push_back(readFile(entry.path()));

    const std::vector<Excerpt> excerpts = codeExcerpts(guide);
    EXPECT_GE(excerpts.size(), 10u);
    for (const Excerpt& excerpt : excerpts) {
        bool found = false;
        for (const std::string& source : sources)
            found = found || source.find(excerpt.Text) != std::string::npos;
        EXPECT_TRUE(found) << "docs/writing-a-model.md:" << excerpt.Line
                           << ": not in examples/queue:\n"
                           << excerpt.Text;
    }
}

} // namespace
