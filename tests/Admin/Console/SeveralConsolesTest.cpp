// Several consoles on one network folder, and what an administrator may meet there: a command
// another console runs, a console killed part-way, two names of one document, a link planted in
// a folder, a conversion that cannot write what it needs.
#include "CodePage.h"
#include "CommandGuard.h"
#include "Commands.h"
#include "ConsoleFixture.h"
#include "Conversion.h"
#include "FolderEncryption.h"
#include "KillPoints.h"
#include "Process.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;
using varkel::test::randomBytes;

const std::string kKey = "271828182845904523";
const std::string kNewKey = "161803398874989484";

class SeveralConsolesTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        networkFolder(kKey + "\r\n");
        writeBytes(work() / "Keys.dat", kKey + "\r\n" + kNewKey + "\r\n");
    }
    // Plain documents in N:\New.
    void newDocuments(int count) {
        fs::create_directories(share / "New");
        for (int i = 0; i < count; ++i) {
            const std::string name = "doc" + std::to_string(i) + ".txt";
            plains["N:\\New\\" + name] =
                varkel::test::shapedAs(name, randomBytes(3000 + i, static_cast<uint32_t>(i + 1)));
            writeBytes(share / "New" / name, plains["N:\\New\\" + name]);
        }
    }
    // A console of its own in `folder` (a working folder with its network.dat), in a process of
    // its own, running `command`; what it said goes to told.txt there.
    pid_t console(const fs::path& folder, const std::function<void(RecordingPrompts&)>& command) {
        fs::create_directories(folder);
        writeBytes(folder / "network.dat", "N:\\\r\n");
        fs::copy_file(work() / "Keys.dat", folder / "Keys.dat", fs::copy_options::overwrite_existing);
        const pid_t pid = ::fork();
        if (pid == 0) {
            fs::current_path(folder);
            RecordingPrompts told;
            told.answers = {true, true};
            command(told);
            std::string text;
            for (const auto& t : told.told) text += t + "\n";
            writeBytes(folder / "told.txt", text);
            std::string none;
            shared::Library().shutDown(none);
            ::_exit(0);
        }
        return pid;
    }
    static void waitFor(pid_t pid) { ::waitpid(pid, nullptr, 0); }
    // Each document encrypted exactly once under `key` and listed once.
    void expectEachOnceUnder(const std::string& key) {
        const auto listed = shared::readLines("N:\\Files.dat");
        for (const auto& [document, plain] : plains) {
            EXPECT_TRUE(plainUnder(key, document) == plain) << document << " not encrypted once";
            EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                    [&](const std::string& l) { return platform::equalsIgnoreCase(l, document); }),
                      1)
                << document;
        }
    }

    std::map<std::string, std::string> plains;
};

TEST_F(SeveralConsolesTest, ACommandOfAnotherConsoleTurnsAwayEveryManyDocumentCommand) {
    newDocuments(2);
    writeBytes(share / "Files.dat", "N:\\Docs\\listed.doc\r\n");
    fs::create_directories(root() / "Backup");
    writeBytes(root() / "Backup" / "key.dat", kKey + "\r\n");
    std::string busy;
    const auto other = CommandGuard::take("N:\\", "Encrypt New Folder", busy);  // as another console
    ASSERT_TRUE(other);
    const std::string filesBefore = readBytes(share / "Files.dat");
    const std::string said = "is running \"Encrypt New Folder\" in the network folder";
    const std::string backup = platform::windowsPath(root() / "Backup");
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Encrypt New Folder", [&] { encryptNewFolderCommand(network, library, prompts, "N:\\New"); }},
        {"Convert", [&] { convertCommand(network, library, prompts, kNewKey, true); }},
        {"Transfer", [&] { transferCommand(network, prompts, backup); }},
        {"Restore", [&] { restoreCommand(network, prompts, backup); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        prompts.clear();
        prompts.answers = {true};
        command();
        ASSERT_EQ(prompts.told.size(), 1u);
        EXPECT_NE(prompts.told[0].find(said), std::string::npos) << prompts.told[0];
    }
    for (const auto& [document, plain] : plains)
        EXPECT_TRUE(readBytes(platform::hostPath(document)) == plain) << document;
    EXPECT_EQ(readBytes(share / "Files.dat"), filesBefore);
    EXPECT_EQ(readBytes(share / "key.dat"), kKey + "\r\n");
}

// Two administrators encrypt one folder at the same moment, one through the network drive and
// one through the folder's host path: every document ends encrypted once and listed once.
TEST_F(SeveralConsolesTest, TwoConsolesEncryptingOneFolderAtOnceEncryptEachDocumentOnce) {
    newDocuments(40);
    const std::string throughDriveC = "C:" + (share / "New").string();
    const pid_t a = console(root() / "consoleA", [](RecordingPrompts& p) {
        shared::Library library;
        encryptNewFolderCommand(shared::NetworkFolder("N:\\"), library, p, "N:\\New");
    });
    const pid_t b = console(root() / "consoleB", [&](RecordingPrompts& p) {
        shared::Library library;
        encryptNewFolderCommand(shared::NetworkFolder("N:\\"), library, p, throughDriveC);
    });
    waitFor(a);
    waitFor(b);
    expectEachOnceUnder(kKey);
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");
    EXPECT_FALSE(fs::exists(share / shared::kCommandGuardFile));
}

// A console killed while it encrypts keeps its documents locked; another console, meanwhile,
// leaves them out as in use, and the first one finishes them when it starts again.
TEST_F(SeveralConsolesTest, AConsoleKilledPartWayLeavesItsDocumentsToItsOwnNextStart) {
    newDocuments(6);
    writeBytes(share / "Files.dat", "");
    const fs::path first = root() / "consoleA";
    fs::create_directories(first);
    writeBytes(first / "network.dat", "N:\\\r\n");
    const fs::path previous = fs::current_path();
    fs::current_path(first);
    ASSERT_TRUE(killtest::runInDyingChild({.step = 10}, [](shared::Library& dying, std::function<void()> step) {
        const FolderPlan plan = planFolder("N:\\New\\", "N:\\", {});
        EncryptionHooks hooks;
        hooks.afterStep = [&](std::string_view) { step(); };
        runEncryption(dying, *beginEncryption(dying, "N:\\", kKey, plan.toEncrypt), hooks,
                      {.registrations = {.documents = 100, .wait = std::chrono::hours(1)}, .pipeline = {.workers = 0}});
    }));
    fs::current_path(previous);
    ASSERT_TRUE(fs::exists(first / kEncryptJournalFile));

    const pid_t other = console(root() / "consoleB", [](RecordingPrompts& p) {
        shared::Library library;
        encryptNewFolderCommand(shared::NetworkFolder("N:\\"), library, p, "N:\\New");
    });
    waitFor(other);
    EXPECT_NE(readBytes(root() / "consoleB" / "told.txt").find("in use"), std::string::npos)
        << readBytes(root() / "consoleB" / "told.txt");

    const pid_t again = console(first, [](RecordingPrompts& p) {
        shared::Library library;
        startUp(library, p);
    });
    waitFor(again);
    EXPECT_NE(readBytes(first / "told.txt").find("A folder encryption was interrupted"), std::string::npos)
        << readBytes(first / "told.txt");
    expectEachOnceUnder(kKey);
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");
}

// Files.dat names one document twice (another spelling of its path, and a second hard link):
// it is converted once, and the further names are said.
TEST_F(SeveralConsolesTest, TwoNamesOfOneDocumentAreConvertedOnceAndSaid) {
    fs::create_directories(share / "Docs");
    const std::string plain = varkel::test::shapedAs("d.txt", randomBytes(5000, 7));
    const std::string d = encryptedDocument(share / "Docs" / "d.txt", plain, kKey);
    fs::create_hard_link(share / "Docs" / "d.txt", share / "Docs" / "e.txt");
    const std::string spelt = "N:\\Docs\\..\\Docs\\d.txt", linked = "N:\\Docs\\e.txt";
    shared::writeLines("N:\\Files.dat", {d, spelt, linked});
    prompts.answers = {true};
    ASSERT_TRUE(convertCommand(network, library, prompts, kNewKey, true));
    EXPECT_EQ(plainUnder(kNewKey, d), plain);
    ASSERT_FALSE(prompts.told.empty());
    EXPECT_NE(prompts.told.back().find(" 1 files were converted."), std::string::npos) << prompts.told.back();
    EXPECT_NE(prompts.told.back().find("2 entries of Current Files named a document that another entry names too; it "
                                       "was converted once:\n" +
                                       spelt + "\n" + linked),
              std::string::npos)
        << prompts.told.back();
    EXPECT_EQ(shared::readLines("N:\\Files.dat"), (std::vector<std::string>{d, spelt, linked}));
}

// A member of the share plants a link in a folder to a file of the administrator's: it is left
// out and counted, and what it leads to is neither encrypted nor listed.
TEST_F(SeveralConsolesTest, ALinkPlantedInAFolderIsLeftOutAndWhatItLeadsToUntouched) {
    newDocuments(1);
    writeBytes(root() / "private.txt", "the administrator's own");
    fs::create_symlink(root() / "private.txt", share / "New" / "innocent.doc");
    fs::create_symlink(work() / "Keys.dat", share / "New" / "keys.doc");
    const std::string keys = readBytes(work() / "Keys.dat");
    prompts.answers = {true};
    encryptNewFolderCommand(network, library, prompts, "N:\\New");
    EXPECT_EQ(readBytes(root() / "private.txt"), "the administrator's own");
    EXPECT_EQ(readBytes(work() / "Keys.dat"), keys);
    EXPECT_EQ(shared::readLines("N:\\Files.dat"), std::vector<std::string>{"N:\\New\\doc0.txt"});
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_NE(prompts.told[0].find("Left out: 2 files that are links."), std::string::npos) << prompts.told[0];
}

// Before it changes anything the conversion proves it can make and write what it needs; a
// failure there names the cause and leaves every file as it was.
TEST_F(SeveralConsolesTest, AConversionThatCannotWriteWhatItNeedsChangesNothingAndSaysWhy) {
    fs::create_directories(share / "Docs");
    const std::string d = encryptedDocument(share / "Docs" / "d.txt", "plain d", kKey);
    shared::writeLines("N:\\Files.dat", {d});
    const std::string probe = "Locked.lck." + platform::hostName() + "." + std::to_string(::getpid()) + ".now";
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* said;
    } cases[] = {
        {"Vrkdec.dat a folder", [&] { fs::create_directory(work() / "Vrkdec.dat"); },
         "The library's list of decrypted files Vrkdec.dat in the working folder"},
        {"Vrkdec.dat a link to nothing", [&] { fs::create_symlink(root() / "gone", work() / "Vrkdec.dat"); },
         "The library's list of decrypted files Vrkdec.dat in the working folder"},
        {"tmp.enc a folder", [&] { fs::create_directory(work() / "tmp.enc"); },
         "The encrypted working copy tmp.enc in the working folder"},
        {"the new key not listed", [&] { writeBytes(work() / "Keys.dat", kKey + "\r\n"); },
         "The new key 161803398874989484 is not in the key list Keys.dat"},
        {"the share cannot be written", [&] { fs::create_directory(share / probe); },
         "The network folder N:\\ cannot be written"},
    };
    const std::string document = readBytes(share / "Docs" / "d.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        prompts.clear();
        prompts.answers = {true};
        EXPECT_FALSE(convertCommand(network, library, prompts, kNewKey, true));
        ASSERT_FALSE(prompts.told.empty());
        EXPECT_NE(prompts.told.back().find(c.said), std::string::npos) << prompts.told.back();
        EXPECT_NE(prompts.told.back().find("Nothing has been changed."), std::string::npos) << prompts.told.back();
        EXPECT_EQ(readBytes(share / "Docs" / "d.txt"), document);
        EXPECT_EQ(readBytes(share / "key.dat"), kKey + "\r\n");
        EXPECT_EQ(shared::readLines("N:\\Files.dat"), std::vector<std::string>{d});
        EXPECT_FALSE(fs::exists(share / "Locked.dat") && !readBytes(share / "Locked.dat").empty());
        EXPECT_FALSE(fs::exists(work() / kJournalFile));
        for (const char* name : {"Vrkdec.dat", "tmp.enc"}) fs::remove(work() / name);
        fs::remove(share / probe);
        writeBytes(work() / "Keys.dat", kKey + "\r\n" + kNewKey + "\r\n");
    }
    prompts.clear();
    prompts.answers = {true};
    EXPECT_TRUE(convertCommand(network, library, prompts, kNewKey, true));
    EXPECT_EQ(plainUnder(kNewKey, d), "plain d");
}

}  // namespace
}  // namespace varkel::admin::test
