// "Encrypt New Folder..." with the picked folder: each new file encrypted once and registered,
// the system's own files never touched (even when the network folder itself is chosen), what
// the administrator is asked and told, and a command cut short finished at the next start.
#include "Commands.h"
#include "ConsoleFixture.h"
#include "FolderEncryption.h"
#include "KillPoints.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;
using varkel::test::randomBytes;

const std::string kKey = "271828182845";

struct LauncherRun {
    int status = -1;
    std::string output;  // what it printed
    std::string errors;  // what it said went wrong
};

// The launcher's start-up, as its own process, in `folder` (its working folder).
LauncherRun startLauncherIn(const fs::path& folder) {
    const fs::path output = folder / "launcher.out";
    const std::string command = "cd '" + folder.string() + "' && '" LAUNCHER_START "' >'" + output.string() + "' 2>'" +
                                (folder / "launcher.err").string() + "'";
    LauncherRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readBytes(output);
    run.errors = readBytes(folder / "launcher.err");
    fs::remove(output);
    fs::remove(folder / "launcher.err");
    return run;
}

class EncryptNewFolderTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        fs::create_directories(share / "New");
        fs::create_directories(share / "Docs");
        // What the window shows while the command works.
        progress.busy = [this](bool on) { busy.push_back(on); };
        progress.line = [this](const std::string& text) { line = text; };
    }
    void encrypt(const std::string& picked) { encryptNewFolderCommand(network, library, prompts, picked, progress); }
    // A network folder that holds the system's own files beside a registered document.
    void systemFilesBeside() {
        networkFolder(kKey + "\r\n", "N:\\Docs\\old.doc\r\n", "N:\\Docs\\old.doc\r\n");
        systemFiles = {{"key.dat", kKey + "\r\n"},
                       {"Locked.dat", "N:\\Docs\\old.doc\r\n"},
                       {"apps.dat", "Write:/bin/true\r\nView:/bin/cat\r\n"},
                       {"Files.tmp", "N:\\Docs\\old.doc\r\n"},
                       {"Vrkdec.dat", "left by a launcher"},
                       {"Encrypt.jnl.vrk-scratch", "a scratch copy"}};
        for (const auto& [name, bytes] : systemFiles) writeBytes(share / name, bytes);
        writeBytes(share / "Docs" / "old.doc", "registered already");
    }

    Progress progress;
    std::vector<bool> busy;
    std::string line;
    std::map<std::string, std::string> systemFiles;
};

TEST_F(EncryptNewFolderTest, EachNewFileIsEncryptedOnceAndRegistered) {
    networkFolder(kKey + "\r\n", "N:\\NEW\\b.DOC\r\n");
    const std::string a = randomBytes(1500, 1), b = "listed already", c = randomBytes(700, 2);
    writeBytes(share / "New" / "a.doc", a);
    writeBytes(share / "New" / "b.doc", b);
    writeBytes(share / "New" / "c d.doc", c);
    std::vector<std::string> lines;
    library.onCall = [&](const std::string& op) {
        if (op != "VrkBinaryFileEnc") return;
        lines.push_back(line);
        EXPECT_EQ(busy, std::vector<bool>{true}) << "busy while encrypting";
    };
    prompts.answers = {true};
    encrypt("N:\\New");

    EXPECT_EQ(prompts.questions,
              std::vector<std::string>{"Encrypt Confirm: All the files in N:\\New\\ will be encrypted.  "
                                       "Are you sure you want to do this?"});
    // Each document read from the share is encrypted from memory into the encrypted working copy.
    const auto encryptions = library.callsOf("VrkBinaryFileEnc");
    EXPECT_EQ(encryptions.size(), 2u);
    for (const auto& command : encryptions) EXPECT_TRUE(command.ends_with(" tmp.enc")) << command;
    EXPECT_EQ(lines, (std::vector<std::string>{"Encrypting a.doc (left out: 1 file already in Current Files)",
                                               "Encrypting c d.doc (left out: 1 file already in Current Files)"}));
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(prompts.told, std::vector<std::string>{"2 files in N:\\New\\ were encrypted and added to Current Files.  "
                                                     "Left out: 1 file already in Current Files."});
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\NEW\\b.DOC\r\nN:\\New\\a.doc\r\nN:\\New\\c d.doc\r\n");
    EXPECT_EQ(readBytes(share / "New" / "b.doc"), b);
    EXPECT_FALSE(fs::exists(share / "New" / "a.doc.vrk-scratch"));
    EXPECT_EQ(plainUnder(kKey, "N:\\New\\c d.doc"), c);
    EXPECT_EQ(plainUnder(kKey, "N:\\New\\a.doc"), a);

    // A second run finds everything listed: nothing is encrypted again, Files.dat stays, and
    // nothing is asked.
    library.calls.clear();
    prompts.clear();
    const std::string files = readBytes(share / "Files.dat");
    encrypt("N:\\New");
    EXPECT_TRUE(library.callsOf("VrkBinaryFileEnc").empty());
    EXPECT_EQ(readBytes(share / "Files.dat"), files);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{"There is nothing left to encrypt in N:\\New\\.  Left out: 3 files "
                                       "already in Current Files."});
}

// The library fails on b.doc (a full disk, say): it is left plain and named, and the command goes
// on with c.doc.
TEST_F(EncryptNewFolderTest, ADocumentThatFailsIsLeftAsItWasAndNamedAndTheRestGoOn) {
    networkFolder(kKey + "\r\n");
    for (const char* name : {"a.doc", "b.doc", "c.doc"}) writeBytes(share / "New" / name, name);
    library.fails = [&](const std::string& op, const std::string&) {  // b.doc, the second
        return op == "VrkBinaryFileEnc" && library.callsOf(op).size() == 2;
    };
    prompts.answers = {true};
    encrypt("N:\\New");
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\New\\a.doc\r\nN:\\New\\c.doc\r\n");
    EXPECT_EQ(plainUnder(kKey, "N:\\New\\a.doc"), "a.doc");
    EXPECT_EQ(readBytes(share / "New" / "b.doc"), "b.doc");
    EXPECT_EQ(plainUnder(kKey, "N:\\New\\c.doc"), "c.doc");
    EXPECT_FALSE(fs::exists(share / "New" / "b.doc.vrk-scratch"));
    ASSERT_EQ(prompts.told.size(), 1u);
    EXPECT_NE(prompts.told[0].find("1 file could not be encrypted and was left as it was:\nN:\\New\\b.doc ("),
              std::string::npos)
        << prompts.told[0];
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
}

TEST_F(EncryptNewFolderTest, NoOrNothingPickedDoesNothing) {
    networkFolder(kKey + "\r\n");
    writeBytes(share / "New" / "a.doc", "plain");
    prompts.answers = {false};
    encrypt("N:\\New");
    EXPECT_EQ(prompts.questions.size(), 1u);
    // Return at the question is No.
    EXPECT_EQ(prompts.defaults, std::vector<shared::Prompts::Default>{shared::Prompts::Default::No});
    encrypt("");  // Cancel, or the picker's close box: no question
    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_TRUE(prompts.told.empty());
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(busy.empty());
    EXPECT_EQ(readBytes(share / "New" / "a.doc"), "plain");
    EXPECT_FALSE(fs::exists(share / "Files.dat"));
}

// Documents outside the network folder are no launcher's to open: such a folder is refused
// before anything is asked or touched, however it was reached; the network folder reached
// another way is not outside.
TEST_F(EncryptNewFolderTest, AFolderOutsideTheNetworkFolderIsRefusedBeforeAnythingIsAsked) {
    networkFolder(kKey + "\r\n");
    const fs::path outside = root() / "outside";
    fs::create_directories(outside);
    writeBytes(outside / "a.doc", "plain outside");
    writeBytes(share / "New" / "b.doc", "plain inside");
    writeBytes(share / "top.doc", "plain at the top");
    fs::create_directory_symlink(outside, share / "Away");        // a link in the share that leads out
    std::string throughDriveC = "C:" + (share / "New").string();  // C: is the host root
    std::replace(throughDriveC.begin(), throughDriveC.end(), '/', '\\');
    const struct {
        std::string picked;
        bool refused;
    } cases[] = {
        {"C:\\", true},     {platform::windowsPath(outside), true},
        {"N:\\Away", true}, {throughDriveC, false},
        {"n:\\NEW", false}, {"N:\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picked);
        prompts.clear();
        library.calls.clear();
        prompts.answers = {false};  // where the question comes, No
        encrypt(c.picked);
        if (c.refused) {
            EXPECT_TRUE(prompts.questions.empty());
            ASSERT_EQ(prompts.told.size(), 1u);
            EXPECT_EQ(prompts.told[0], shared::withTrailingBackslash(c.picked) +
                                           " is not inside the network folder N:\\.  Only folders inside the network "
                                           "folder can be encrypted: documents outside it cannot be opened through the "
                                           "launchers.  Nothing has been encrypted.");
        } else {
            EXPECT_EQ(prompts.questions.size(), 1u);
            EXPECT_TRUE(prompts.told.empty());
        }
        EXPECT_TRUE(library.calls.empty());
    }
    EXPECT_EQ(readBytes(outside / "a.doc"), "plain outside");
    EXPECT_EQ(readBytes(share / "New" / "b.doc"), "plain inside");
    EXPECT_FALSE(fs::exists(share / "Files.dat"));
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));
    EXPECT_FALSE(fs::exists(kEncryptJournalFile));
}

TEST_F(EncryptNewFolderTest, TheNetworkFolderItselfLeavesEverySystemFileUntouchedAndLaunchersStart) {
    systemFilesBeside();
    const std::string memo = randomBytes(5000, 1), note = randomBytes(20, 2);
    writeBytes(share / "memo.txt", memo);
    writeBytes(share / "Note 2.doc", note);
    prompts.answers = {true};
    encrypt("N:\\");

    EXPECT_EQ(prompts.questions, std::vector<std::string>{
                                     "Encrypt Confirm: All the files in N:\\ will be encrypted.  Are you sure you want "
                                     "to do this?"});
    // The system's files, and the guard of this very command.
    EXPECT_EQ(prompts.told, std::vector<std::string>{"2 files in N:\\ were encrypted and added to Current Files.  Left "
                                                     "out: 8 files of the system itself."});
    for (const auto& [name, bytes] : systemFiles) EXPECT_EQ(readBytes(share / name), bytes) << name;
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\Docs\\old.doc\r\nN:\\memo.txt\r\nN:\\Note 2.doc\r\n");
    EXPECT_EQ(plainUnder(kKey, "N:\\memo.txt"), memo);
    EXPECT_EQ(plainUnder(kKey, "N:\\Note 2.doc"), note);

    // A launcher starts on the network folder afterwards, with its application buttons.
    const fs::path user = root() / "user";
    fs::create_directories(user);
    writeBytes(user / "network.dat", "N:\\\r\n");
    const LauncherRun run = startLauncherIn(user);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output, "Write\nView\n");

    // Nothing is left to encrypt there now, and nothing is asked.
    prompts.clear();
    encrypt("N:\\");
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(prompts.told, std::vector<std::string>{"There is nothing left to encrypt in N:\\.  Left out: 2 files "
                                                     "already in Current Files, 9 files of the system itself."});
}

TEST_F(EncryptNewFolderTest, WithoutACurrentKeyNothingIsEncrypted) {
    systemFilesBeside();
    fs::remove(share / "key.dat");
    writeBytes(share / "Docs" / "new.doc", "plain");
    encrypt("N:\\Docs");
    EXPECT_EQ(prompts.told, std::vector<std::string>{"No Key has been defined as yet, so there is no key to encrypt "
                                                     "under.  Set the current key first."});
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(library.calls.empty());
    EXPECT_EQ(readBytes(share / "Docs" / "new.doc"), "plain");
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\Docs\\old.doc\r\n");
}

TEST_F(EncryptNewFolderTest, AnInterruptedFolderEncryptionIsFinishedWhenTheConsoleStarts) {
    systemFilesBeside();
    std::map<std::string, std::string> plains;
    for (const char* name : {"a.doc", "b.doc", "c.doc"}) {
        plains[name] = randomBytes(3000, static_cast<uint32_t>(name[0]));
        writeBytes(share / "Docs" / name, plains[name]);
    }
    // Killed right after the second document was marked encrypted, before its rename and
    // before the first, already in place, was registered with it.
    ASSERT_TRUE(killtest::runInDyingChild({.step = 11}, [](shared::Library& dying, std::function<void()> step) {
        const FolderPlan plan = planFolder("N:\\Docs\\", "N:\\", shared::readLines("N:\\Files.dat"));
        EncryptionHooks hooks;
        hooks.afterStep = [&](std::string_view) { step(); };
        runEncryption(dying, *beginEncryption(dying, "N:\\", kKey, plan.toEncrypt), hooks,
                      {.registrations = {}, .pipeline = {.workers = 0}});
    }));
    ASSERT_TRUE(fs::exists(work() / kEncryptJournalFile));
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\Docs\\old.doc\r\n");

    const ConsoleState state = startUp(library, prompts);
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{"A folder encryption was interrupted.  It has now been finished: 3 "
                                       "files are encrypted and listed in Current Files."});
    for (const auto& [name, plain] : plains) EXPECT_EQ(plainUnder(kKey, "N:\\Docs\\" + name), plain) << name;
    EXPECT_EQ(readBytes(share / "Files.dat"),
              "N:\\Docs\\old.doc\r\nN:\\Docs\\a.doc\r\nN:\\Docs\\b.doc\r\nN:\\Docs\\c.doc\r\n");
    EXPECT_EQ(state.files.size(), 4u);
    EXPECT_FALSE(fs::exists(work() / kEncryptJournalFile));
    EXPECT_FALSE(fs::exists(work() / "Encrypt.tmp"));
}

}  // namespace
}  // namespace varkel::admin::test
