// The console's start-up load: what it says when the network folder or the key is missing,
// the key it sets the library up with, the lists it reads, and the choice of the network folder.
#include "Commands.h"
#include "ConsoleFixture.h"
#include "ConsoleLists.h"

#include <functional>
#include <sys/stat.h>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

const std::string kNoNetwork =
    "The Network Path must be defined before any other utilities can be performed.  Please define it at once.";
const std::string kNoKey =
    "No Key has been defined as yet.  Your users cannot use this system until keys have been generated and "
    "selected for use, or if this is the result of a transfer, the files are restored.";

using StartUpTest = ConsoleFixture;

TEST_F(StartUpTest, WithoutANetworkPathNothingIsReadOrSetUp) {
    writeBytes(work() / "network.dat", "");  // left empty by an earlier run
    writeBytes(work() / "Keys.dat", "123456789\r\n");
    const ConsoleState state = startUp(library, prompts);
    EXPECT_FALSE(state.network);
    EXPECT_EQ(prompts.told, std::vector<std::string>{kNoNetwork});
    EXPECT_FALSE(fs::exists(work() / "network.dat"));
    EXPECT_TRUE(state.keyList.empty());
    EXPECT_TRUE(library.calls.empty());
}

TEST_F(StartUpTest, WithoutAKeyTheListsStillLoad) {
    const struct {
        const char* name;
        const char* keyDat;  // nullptr: no key.dat
        std::vector<std::string> told;
    } cases[] = {
        {"missing", nullptr, {kNoKey}},
        {"emptied", "", {kNoKey}},     // deleted by the file-present test
        {"a blank line", "\r\n", {}},  // present, with an empty key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        fs::remove(share / "key.dat");
        networkFolder("", "N:\\a.doc\r\nN:\\b.doc\r\nN:\\c.doc\r\n", "N:\\b.doc\r\n");
        if (c.keyDat != nullptr) writeBytes(share / "key.dat", c.keyDat);
        writeBytes(work() / "Keys.dat", "123456789\r\n987654321\r\n");
        const ConsoleState state = startUp(library, prompts);
        EXPECT_EQ(prompts.told, c.told);
        ASSERT_TRUE(state.network);
        EXPECT_EQ(state.key, "");
        EXPECT_TRUE(library.callsOf("VrkGenBinaryKeys").empty());
        ASSERT_EQ(state.locks.size(), 1u);
        EXPECT_EQ(state.locks[0].document, "N:\\b.doc");
        EXPECT_EQ(state.files, (std::vector<std::string>{"N:\\a.doc", "N:\\b.doc", "N:\\c.doc"}));
        EXPECT_EQ(state.keyList, (std::vector<std::string>{"123456789", "987654321"}));
    }
}

// A list that cannot be read (a pipe, a folder, a file far larger than any list) does not end
// the console: the start-up names each such file in one message, shows the others, and Unlock
// All puts a new Locked.dat in the place of a broken one.
TEST_F(StartUpTest, BrokenListsAreNamedAndTheConsoleStartsAndRepairsTheLocks) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } kinds[] = {
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0660), 0); }},
        {"far too large",
         [](const fs::path& file) {
             writeBytes(file, "N:\\a.doc\r\n");
             fs::resize_file(file, uint64_t(1) << 30);  // sparse: no room taken
         }},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        prompts.clear();
        for (const char* name : {"Locked.dat", "Files.dat", "key.dat"}) fs::remove_all(share / name);
        networkFolder("123456789\r\n", "N:\\a.doc\r\n");
        kind.make(share / "Locked.dat");
        const ConsoleState state = startUp(library, prompts);
        ASSERT_TRUE(state.network);
        EXPECT_EQ(state.key, "123456789");
        EXPECT_EQ(state.files, std::vector<std::string>{"N:\\a.doc"});
        EXPECT_TRUE(state.locks.empty());
        ASSERT_EQ(prompts.told.size(), 1u);
        EXPECT_EQ(prompts.told[0].rfind("These system files cannot be read, and are shown empty:\nN:\\Locked.dat: ", 0),
                  0u)
            << prompts.told[0];

        if (std::string(kind.what) == "a folder") continue;  // only the administrator's own hand removes one
        prompts.answers = {true};                            // whether a launcher holds one of the locks cannot be told
        unlockAllCommand(network, prompts);
        EXPECT_EQ(prompts.questions.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(share / "Locked.dat"));
        EXPECT_EQ(fs::file_size(share / "Locked.dat"), 0u);
        EXPECT_TRUE(lockedFiles(network).empty());
    }
}

TEST_F(StartUpTest, TheLibraryIsSetUpWithTheKeyUnderTheNetworkPathAsRead) {
    fs::create_directories(share / "Data");
    writeBytes(work() / "network.dat", "N:\\Data\r\n");
    writeBytes(share / "Data" / "key.dat", "271828182845\r\n");
    const ConsoleState state = startUp(library, prompts);
    EXPECT_TRUE(prompts.told.empty()) << prompts.told.front();
    ASSERT_TRUE(state.network);
    EXPECT_EQ(state.network->asRead(), "N:\\Data");
    EXPECT_EQ(state.network->path(), "N:\\Data\\");
    EXPECT_EQ(state.key, "271828182845");
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"271828182845"});
    EXPECT_TRUE(fs::exists(work() / "k1.bin"));
    EXPECT_TRUE(state.files.empty());
}

TEST_F(StartUpTest, AChosenNetworkFolderIsWhatTheNextLoadReads) {
    fs::create_directories(share / "New");
    writeBytes(share / "New" / "key.dat", "123456789\r\n");
    ASSERT_FALSE(startUp(library, prompts).network);
    chooseNetworkFolder("N:\\New");
    EXPECT_EQ(readBytes(work() / "network.dat"), "N:\\New\r\n");
    prompts.clear();
    const ConsoleState state = startUp(library, prompts);
    ASSERT_TRUE(state.network);
    EXPECT_EQ(state.network->path(), "N:\\New\\");
    EXPECT_EQ(state.key, "123456789");
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"123456789"});
    EXPECT_TRUE(prompts.told.empty());
}

}  // namespace
}  // namespace varkel::admin::test
