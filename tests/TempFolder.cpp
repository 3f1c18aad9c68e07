// Every test program works in a temporary folder of its own: while its tests run,
// ::testing::TempDir() names a fresh folder (through TEST_TMPDIR) inside the one it named
// before, so that tests running at once, of one build or of two clones, never share a file
// by its name.  The folder goes with everything in it when the tests end.  Linked into every
// test program, it registers itself before main runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

class TempFolder : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (const char* before = std::getenv("TEST_TMPDIR"))
            previous = before;
        std::string pattern = ::testing::TempDir() + "rendova-test-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (!mkdtemp(name.data()))
            return; // the tests then use the folder they had
        folder = name.data();
        setenv("TEST_TMPDIR", folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (folder.empty())
            return;
        if (previous)
            setenv("TEST_TMPDIR", previous->c_str(), 1);
        else
            unsetenv("TEST_TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        folder.clear();
    }

private:
    std::string folder;
    std::optional<std::string> previous;
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new TempFolder);

} // namespace
