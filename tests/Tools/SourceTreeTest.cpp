// The tests refuse the source tree as the library's current folder: a test program started
// there fails before any test runs, and a test that goes there and runs the library fails,
// each naming the folder. Checked on a scratch folder that stands in for the source tree.
#include "TestSupport.h"
#include "VarkelSDK.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varkel::test {
namespace {

namespace fs = std::filesystem;

// Run only as a child of the test below, with VARKEL_TEST_SOURCE_TREE set.
TEST(SourceTreeGuard, DISABLED_RunsTheLibraryInTheSourceTree) {
    fs::current_path(std::getenv("VARKEL_TEST_SOURCE_TREE"));
    SdkObject sdk;
    std::string key = "123456789";
    EXPECT_EQ(sdk->VrkGenBinaryKeys(key), 0);
}

class SourceTree : public ScratchFolder {
protected:
    // This test program again, in `folder`, with `tree` standing for the source tree; its
    // exit status and what it printed.
    std::pair<int, std::string> runChild(const fs::path& folder, const fs::path& tree) {
        const fs::path out = root() / "child.out";
        std::vector<std::string> env = {"VARKEL_TEST_SOURCE_TREE=" + tree.string()};
        for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = fs::read_symlink("/proc/self/exe");
        std::string all = "--gtest_also_run_disabled_tests";
        std::string filter = "--gtest_filter=SourceTreeGuard.DISABLED_RunsTheLibraryInTheSourceTree";
        char* argv[] = {self.data(), all.data(), filter.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        pid_t pid = 0;
        const int err = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) return {-1, "cannot start " + self};
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(out)};
    }
};

TEST_F(SourceTree, TheLibraryRunInsideItFailsTheTestNamingTheFolder) {
    const fs::path tree = root() / "tree";
    fs::create_directories(tree / "sub");
    const struct {
        const char* name;
        fs::path startIn;
        const char* said;
    } cases[] = {
        {"a test goes there", work(), "the library ran in the source tree: "},
        {"the program starts there", tree / "sub",
         "the tests must not run with the source tree as their current folder: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [status, said] = runChild(c.startIn, tree);
        EXPECT_NE(status, 0) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(fs::weakly_canonical(tree).string()), std::string::npos) << said;
        for (const char* name : kLibraryFiles) fs::remove(tree / name);
    }
}

}  // namespace
}  // namespace varkel::test
