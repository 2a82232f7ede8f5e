// The commands of Locked Files and Current Files: Add..., Delete, Lock All and Unlock All, and
// the question asked before a lock a running launcher holds is taken away.
#include "CodePage.h"
#include "Commands.h"
#include "ConsoleFixture.h"
#include "ConsoleLists.h"
#include "LockHolders.h"
#include "LockList.h"
#include "Process.h"
#include "SystemFiles.h"
#include "WinPath.h"

#include <csignal>
#include <functional>
#include <thread>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> documentsOf(const std::vector<shared::LockView>& locks) {
    std::vector<std::string> documents;
    for (const auto& lock : locks) documents.push_back(lock.document);
    return documents;
}

using ListCommandsTest = ConsoleFixture;

// A refresh rereads a list only when it changed, whichever way it changed; and every so many
// looks in any case, for a share whose times cannot tell two changes of one second apart.
TEST_F(ListCommandsTest, AListWatchSeesEveryKindOfChangeAndLooksAgainNowAndThen) {
    networkFolder("123456789\r\n", "N:\\a.doc\r\n");
    ListWatch watch({"N:\\Files.dat", "N:\\Locked.dat"}, 1000);
    EXPECT_TRUE(watch.changed());  // the first look
    EXPECT_FALSE(watch.changed());
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"appended", [&] { writeBytes(share / "Files.dat", "N:\\a.doc\r\nN:\\b.doc\r\n"); }},
        {"the same length, renamed over",
         [&] {
             writeBytes(share / "Files.new", "N:\\a.doc\r\nN:\\c.doc\r\n");
             fs::rename(share / "Files.new", share / "Files.dat");
         }},
        {"made", [&] { writeBytes(share / "Locked.dat", "N:\\a.doc\r\n"); }},
        {"removed", [&] { fs::remove(share / "Locked.dat"); }},
    };
    for (const auto& c : changes) {
        c.change();
        EXPECT_TRUE(watch.changed()) << c.what;
        EXPECT_FALSE(watch.changed()) << c.what;
    }
    ListWatch everyThird({"N:\\Files.dat"}, 3);
    std::vector<bool> looks;
    for (int i = 0; i < 7; ++i) looks.push_back(everyThird.changed());
    EXPECT_EQ(looks, (std::vector<bool>{true, false, false, true, false, false, true}));
}

TEST_F(ListCommandsTest, DeleteRemovesEveryCopyOfTheSelectedEntries) {
    networkFolder("123456789\r\n", "N:\\x\r\nN:\\y\r\nN:\\x\r\nN:\\z\r\nN:\\w\r\n", "N:\\p\r\nN:\\q\r\nN:\\p\r\n");
    EXPECT_TRUE(deleteFilesCommand(network, prompts, {"N:\\x", "N:\\z"}));
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\y\r\nN:\\w\r\n");
    EXPECT_EQ(currentFiles(network), (std::vector<std::string>{"N:\\y", "N:\\w"}));
    EXPECT_TRUE(deleteLocksCommand(network, prompts, {"N:\\p"}));
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\q\r\n");
    EXPECT_FALSE(fs::exists(share / "Files.tmp"));
    EXPECT_FALSE(fs::exists(share / "Locked.tmp"));
    EXPECT_TRUE(prompts.told.empty());

    // Nothing selected: said so, and nothing changes.
    EXPECT_FALSE(deleteFilesCommand(network, prompts, {}));
    EXPECT_FALSE(deleteLocksCommand(network, prompts, {}));
    EXPECT_EQ(prompts.told, (std::vector<std::string>{
                                "No Files are selected.  Please select the files you wish to delete and try again.",
                                "No Files are selected.  Please select the files you wish to unlock and try "
                                "again."}));
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\y\r\nN:\\w\r\n");
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\q\r\n");
}

// A document whose name holds commas or quotes is one entry in both lists, with its holder, and
// Delete removes exactly it.
TEST_F(ListCommandsTest, ANameWithCommasAndQuotesIsOneEntryThatDeleteRemoves) {
    const std::vector<std::string> names = {"N:\\Smith, John.txt", "N:\\\"quoted\".txt", "N:\\a \"b, c\" d,e.txt"};
    std::string lines = "N:\\plain.txt\r\n";
    for (const std::string& name : names) lines += name + "\r\n";
    networkFolder("123456789\r\n", lines);
    ASSERT_EQ(shared::lockDocuments("N:\\", names), std::vector<std::string>{});
    const std::vector<std::string> expected = [&] {
        std::vector<std::string> all = {"N:\\plain.txt"};
        all.insert(all.end(), names.begin(), names.end());
        return all;
    }();
    EXPECT_EQ(currentFiles(network), expected);
    const std::vector<shared::LockView> locks = lockedFiles(network);
    EXPECT_EQ(documentsOf(locks), names);
    for (const shared::LockView& lock : locks) EXPECT_TRUE(lock.holder.has_value()) << lock.document;

    prompts.answers = {true};  // the holder is this live process: Delete asks first
    EXPECT_TRUE(deleteLocksCommand(network, prompts, {names[0], names[1]}));
    EXPECT_EQ(readBytes(share / "Locked.dat"), names[2] + "\r\n");
    EXPECT_TRUE(deleteFilesCommand(network, prompts, names));
    EXPECT_EQ(currentFiles(network), std::vector<std::string>{"N:\\plain.txt"});
}

TEST_F(ListCommandsTest, DeleteFromAListFileThatVanishedLeavesNoFileBehind) {
    networkFolder("123456789\r\n", "", "N:\\p\r\n");
    fs::remove(share / "Locked.dat");  // since the list was shown
    EXPECT_TRUE(deleteLocksCommand(network, prompts, {"N:\\p"}));
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));
    EXPECT_FALSE(fs::exists(share / "Locked.tmp"));
    EXPECT_TRUE(lockedFiles(network).empty());
    EXPECT_TRUE(prompts.told.empty());
}

TEST_F(ListCommandsTest, AddLocksThePickedFileUnderItsNameOnDisk) {
    networkFolder("123456789\r\n", "", "N:\\x.doc\r\n");
    fs::create_directories(share / "Docs");
    writeBytes(share / "Docs" / "t.doc", "x");
    addLockCommand(network, "N:\\Docs\\t.doc");
    addLockCommand(network, "n:\\DOCS\\T.DOC");  // the name the launchers use, whatever the spelling
    addLockCommand(network, "");                 // nothing picked
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\x.doc\r\nN:\\Docs\\t.doc\r\nN:\\Docs\\t.doc\r\n");
    EXPECT_EQ(documentsOf(lockedFiles(network)),
              (std::vector<std::string>{"N:\\x.doc", "N:\\Docs\\t.doc", "N:\\Docs\\t.doc"}));
}

TEST_F(ListCommandsTest, LockAllCopiesTheCurrentFilesAndUnlockAllEmptiesTheLocks) {
    networkFolder("123456789\r\n", "N:\\a.doc\r\nN:\\b.doc\r\n", "N:\\z.doc\r\n");
    lockAllCommand(network);
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\a.doc\r\nN:\\b.doc\r\n");
    unlockAllCommand(network, prompts);
    EXPECT_TRUE(lockedFiles(network).empty());
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));  // emptied, then deleted by the refresh

    // Without registered documents Lock All keeps the locks users hold.
    writeBytes(share / "Locked.dat", "N:\\z.doc\r\n");
    fs::remove(share / "Files.dat");
    lockAllCommand(network);
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\z.doc\r\n");
    EXPECT_TRUE(prompts.questions.empty());
}

// A launcher's lock held by a process of its own, as a launcher waiting on an application.
class HeldLock {
public:
    explicit HeldLock(const std::string& document)
        : pid_(platform::startProcess(platform::windowsPath(LOCK_DRIVER) + " N:\\ 0 lock " + document)) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holds(document) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~HeldLock() { kill(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    // kill -9: the lock and its record stay behind, as a crashed launcher leaves them.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        while (platform::processRunning(pid_)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pid_ = 0;
    }

private:
    static bool holds(const std::string& document) {
        for (const shared::LockHolder& h : shared::readHolders("N:\\"))
            if (h.document == document) return true;
        return false;
    }
    int32_t pid_;
};

TEST_F(ListCommandsTest, LocksShowTheirHoldersAndALiveOneGoesOnlyAfterTheQuestion) {
    networkFolder("123456789\r\n");
    HeldLock live("N:\\Docs\\live.txt");
    HeldLock crashed("N:\\Docs\\crashed.txt");
    crashed.kill();
    shared::appendLine("N:\\Locked.dat", "N:\\hand.txt");
    const std::string holder = " \u2014 " + platform::userName() + " on " + platform::hostName();
    // The texts are the system's own (Windows-1252): the dash is byte 0x97.
    std::vector<std::string> shown;
    for (const auto& lock : lockedFiles(network)) shown.push_back(platform::cp1252ToUtf8(lock.text));
    EXPECT_EQ(shown, (std::vector<std::string>{"N:\\Docs\\live.txt" + holder + ", under a minute",
                                               "N:\\Docs\\crashed.txt" + holder + ", under a minute, stale",
                                               "N:\\hand.txt \u2014 holder unknown"}));

    // A stale lock and one without a holder go at once.
    EXPECT_TRUE(deleteLocksCommand(network, prompts, {"N:\\Docs\\crashed.txt", "N:\\hand.txt"}));
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\Docs\\live.txt\r\n");
    ASSERT_EQ(shared::readHolders("N:\\").size(), 1u);

    // A live one only after the question, answered Yes; No (the default) keeps it.
    for (const bool yes : {false, true}) {
        prompts.clear();
        prompts.answers = {yes};
        EXPECT_EQ(deleteLocksCommand(network, prompts, {"N:\\Docs\\live.txt"}), yes);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_TRUE(prompts.questions[0].starts_with("Unlock Confirm: This document is open in a launcher"));
        EXPECT_NE(platform::cp1252ToUtf8(prompts.questions[0]).find("N:\\Docs\\live.txt" + holder), std::string::npos)
            << prompts.questions[0];
        EXPECT_EQ(prompts.defaults, std::vector<shared::Prompts::Default>{shared::Prompts::Default::No});
        EXPECT_EQ(readBytes(share / "Locked.dat"), yes ? "" : "N:\\Docs\\live.txt\r\n");
    }
    EXPECT_FALSE(fs::exists(share / "Holders.dat"));

    // Unlock All asks the same way.
    HeldLock again("N:\\Docs\\again.txt");
    for (const bool yes : {false, true}) {
        prompts.clear();
        prompts.answers = {yes};
        unlockAllCommand(network, prompts);
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(lockedFiles(network).empty(), yes);  // the refresh after it deletes an emptied list
        EXPECT_EQ(fs::exists(share / "Locked.dat"), !yes);
        EXPECT_EQ(fs::exists(share / "Holders.dat"), !yes);
    }
}

}  // namespace
}  // namespace varkel::admin::test
