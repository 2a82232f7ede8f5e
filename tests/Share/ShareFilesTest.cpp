// The file operations the lists rely on, on two machines' mounts of one share: what one
// machine did must be what the other sees, whatever its client cached before.
#include "DocumentContent.h"
#include "File.h"
#include "LockList.h"
#include "MountCaches.h"
#include "Seals.h"
#include "ShareSupport.h"
#include "SystemFiles.h"

#include <atomic>
#include <barrier>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace varkel::test {
namespace {

namespace fs = std::filesystem;
using platform::createExclusive;
using platform::fileExists;

class ShareFiles : public ShareTest {
protected:
    const ShareMachine& a() const { return machine(0); }
    const ShareMachine& b() const { return machine(1); }
    // Makes machine B look the name up, so that its client holds an entry for it.
    void lookUpOnB(const std::string& name) const {
        std::error_code ec;
        (void)fs::status(b().mount / name, ec);
    }
};

// Both machines try to take the same guard at the same moment, many times: exactly one gets
// it each time, and the loser is told so rather than failing. The kernel's SMB client under
// emulation was seen, twice in some 450 such races, to fail a create that the server had
// carried out (neither side told it won, the file left empty): never two winners, and a guard
// left so goes as an abandoned one does. On SMB such rounds are counted, not failed.
TEST_F(ShareFiles, ExactlyOneOfTwoMachinesWinsAnExclusiveCreate) {
    constexpr int kRounds = 150;
    std::barrier start(2);
    std::atomic<int> wins[kRounds] = {};
    std::atomic<int> failures = 0;
    std::string firstFailure;
    auto contend = [&](const ShareMachine& m) {
        for (int r = 0; r < kRounds; ++r) {
            start.arrive_and_wait();
            try {
                if (createExclusive(m.onShare("race" + std::to_string(r)), m.name)) ++wins[r];
            } catch (const platform::VbError& e) {
                if (failures++ == 0) firstFailure = e.what();
            }
        }
    };
    std::thread onA(contend, a());
    std::thread onB(contend, b());
    onA.join();
    onB.join();
    EXPECT_EQ(failures, 0) << "first: " << firstFailure;
    int unclaimed = 0;
    for (int r = 0; r < kRounds; ++r) {
        const std::string holder = readBytes(server() / ("race" + std::to_string(r)));
        if (smb() && wins[r] == 0 && holder.empty() && fs::exists(server() / ("race" + std::to_string(r)))) {
            ++unclaimed;
            continue;
        }
        EXPECT_EQ(wins[r], 1) << "round " << r;
        EXPECT_TRUE(holder == "A" || holder == "B") << "round " << r << ": " << holder;
    }
    if (unclaimed > 0)
        std::printf("%d of %d rounds made a file that neither client was told it made\n", unclaimed, kRounds);
    EXPECT_LE(unclaimed, 2);
}

// A create that fails while no file of the name is there is a real failure, not "held".
TEST_F(ShareFiles, AnExclusiveCreateTheServerRefusesIsAnError) {
    fs::create_directory(server() / "closed");
    fs::permissions(server() / "closed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_EQ(errorOf([&] { createExclusive(b().onShare("closed/Locked.lck"), "x"); }), platform::kPermissionDenied);
    EXPECT_EQ(errorOf([&] { createExclusive(b().onShare("missing/Locked.lck"), "x"); }), platform::kPathNotFound);
    EXPECT_FALSE(fs::exists(server() / "closed" / "Locked.lck"));
}

struct SeenCase {
    const char* what;
    bool existsFirst;  // on the server when machine B looks
    bool existsThen;   // after machine A's change
};

// Machine B looked at a name, then another machine created or removed the file: B's presence test,
// exclusive create and creating opens answer for the file as it is now.
TEST_F(ShareFiles, WhatTheOtherMachineCreatedOrRemovedIsSeenAtOnce) {
    const SeenCase cases[] = {
        {"removed by A after B saw it", true, false},
        {"created by A after B missed it", false, true},
        {"still there", true, true},
    };
    int n = 0;
    for (const SeenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "seen" + std::to_string(n++);
        if (c.existsFirst) writeBytes(a().mount / name, "A\r\n");
        lookUpOnB(name);
        EXPECT_EQ(fileExists(b().onShare(name)), c.existsFirst);
        if (c.existsThen && !c.existsFirst) writeBytes(a().mount / name, "A\r\n");
        if (!c.existsThen) fs::remove(a().mount / name);

        EXPECT_EQ(fileExists(b().onShare(name)), c.existsThen);
        EXPECT_EQ(createExclusive(b().onShare(name), "B\r\n"), !c.existsThen);
        EXPECT_EQ(readBytes(server() / name), c.existsThen ? "A\r\n" : "B\r\n");
    }
}

// A list that another machine removed after machine B read it is created anew by B's append.
TEST_F(ShareFiles, AnAppendCreatesAListTheOtherMachineRemoved) {
    writeBytes(server() / "Files.dat", "N:\\Docs\\old.doc\r\n");
    EXPECT_EQ(shared::readLines(b().onShare("Files.dat")).size(), 1u);
    fs::remove(server() / "Files.dat");
    shared::appendLine(b().onShare("Files.dat"), "N:\\Docs\\new.doc");
    EXPECT_EQ(readBytes(server() / "Files.dat"), "N:\\Docs\\new.doc\r\n");
}

// Lines that machine A appended are read by machine B, which had read the shorter list.
TEST_F(ShareFiles, ListReadsSeeWhatTheOtherMachineAppended) {
    VARKEL_NEEDS_FRESH_CONTENTS();
    shared::writeLines(a().onShare("Locked.dat"), {"N:\\Docs\\a.doc", "N:\\Docs\\b.doc"});
    EXPECT_EQ(shared::readLines(b().onShare("Locked.dat")).size(), 2u);
    shared::appendLine(a().onShare("Locked.dat"), "N:\\Docs\\c.doc");
    EXPECT_TRUE(shared::containsLine(b().onShare("Locked.dat"), "N:\\Docs\\c.doc", shared::Case::Exact));
    EXPECT_EQ(shared::readLines(b().onShare("Locked.dat")).size(), 3u);
}

// A list that machine B saw empty and machine A then wrote is read whole by B at once.
TEST_F(ShareFiles, AListSeenEmptyIsReadWholeOnceTheOtherMachineWroteIt) {
    VARKEL_NEEDS_FRESH_CONTENTS();
    writeBytes(server() / "Files.dat", "");
    EXPECT_TRUE(shared::readLines(b().onShare("Files.dat")).empty());
    shared::writeLines(a().onShare("Files.dat"), {"N:\\Docs\\a.doc", "N:\\Docs\\b.doc"});
    EXPECT_EQ(shared::readLines(b().onShare("Files.dat")).size(), 2u);
    EXPECT_TRUE(shared::containsLine(b().onShare("Files.dat"), "N:\\Docs\\b.doc", shared::Case::Exact));
}

// A list rewritten by one account keeps the mode and group it had, so the other account can
// still change it, whatever file-creation mask the rewriting program runs with. On an SMB
// share the server's masks decide every file's mode: the rewritten list gets the mode of any
// new file there, which must let the group write.
TEST_F(ShareFiles, AListRewrittenByOneAccountStaysWritableForTheOther) {
    shared::writeLines(a().onShare("Locked.dat"), {"N:\\Docs\\a.doc", "N:\\Docs\\b.doc"});
    fs::permissions(server() / "Locked.dat", fs::perms(0664));
    const mode_t previous = ::umask(022);
    shared::unlockDocument(b().network(), "N:\\Docs\\a.doc");
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat((server() / "Locked.dat").c_str(), &st), 0);
    mode_t expected = 0664;
    if (smb()) {
        shared::writeLines(b().onShare("new.dat"), {"x"});
        struct stat fresh {};
        ASSERT_EQ(::stat((server() / "new.dat").c_str(), &fresh), 0);
        expected = fresh.st_mode & 0777;
        EXPECT_EQ(expected & 0060, 0060u) << std::oct << expected;
        EXPECT_EQ(st.st_gid, fresh.st_gid);
    }
    EXPECT_EQ(st.st_mode & 0777, expected) << std::oct << st.st_mode;
    EXPECT_EQ(readBytes(server() / "Locked.dat"), "N:\\Docs\\b.doc\r\n");
    if (staleContents()) return;  // A's client still serves the list it wrote itself
    EXPECT_EQ(shared::lockDocument(a().network(), "N:\\Docs\\c.doc"), shared::LockResult::Granted);
    EXPECT_EQ(readBytes(server() / "Locked.dat"), "N:\\Docs\\b.doc\r\nN:\\Docs\\c.doc\r\n");
}

// A document that machine B looked at and machine A then replaced, as a launcher writes one
// back, or rewrote in place, is read whole and as it is now by B: a bulk command that read as
// far as the length B's client kept would convert a cut-short document and lose the edit.
TEST_F(ShareFiles, ADocumentTheOtherMachineChangedIsReadAsItIsNow) {
    VARKEL_NEEDS_FRESH_CONTENTS();
    struct Case {
        const char* what;
        std::string first;
        std::string then;
        bool inPlace;
    };
    const Case cases[] = {
        {"replaced by a longer one", "the first text", "the first text edit", false},
        {"replaced by a shorter one", "the first text edit", "the first", false},
        {"rewritten in place, same length", "the first text", "THE FIRST TEXT", true},
    };
    // Both readers of a whole document: the console's, and the launcher's fetch with its seal.
    const fs::path fetched = fs::temp_directory_path() / ("varkel-fetched-" + std::to_string(::getpid()));
    const shared::SealKey key("3141592653");
    const std::pair<const char*, std::function<std::string(const std::string&)>> readers[] = {
        {"read whole", [](const std::string& name) { return platform::readDocument(name, 1 << 20).bytes; }},
        {"fetched with its seal",
         [&](const std::string& name) {
             const shared::Seal seal = key.sealWhileCopying(name, name, platform::windowsPath(fetched));
             std::string bytes = readBytes(fetched);
             EXPECT_EQ(seal, key.sealOfBytes(name, bytes));
             fs::remove(fetched);
             return bytes;
         }},
    };
    int n = 0;
    for (const auto& [how, read] : readers)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(how) + ", " + c.what);
            const std::string name = "doc" + std::to_string(n++) + ".txt";
            writeBytes(a().mount / name, c.first);
            EXPECT_EQ(fs::file_size(b().mount / name), c.first.size());
            if (c.inPlace) {
                writeBytes(a().mount / name, c.then);
            } else {
                writeBytes(a().mount / (name + ".new"), c.then);
                fs::rename(a().mount / (name + ".new"), a().mount / name);
            }
            EXPECT_EQ(read(b().onShare(name)), c.then);
        }
}

// The console's presence test on one machine never deletes a list the other has written.
TEST_F(ShareFiles, ThePresenceTestKeepsAListTheOtherMachineWrote) {
    VARKEL_NEEDS_FRESH_CONTENTS();
    writeBytes(server() / "Locked.dat", "");
    EXPECT_FALSE(shared::FilePresent(b().onShare("Locked.dat")));
    shared::writeLines(a().onShare("Locked.dat"), {"N:\\Docs\\a.doc"});
    EXPECT_TRUE(shared::FilePresent(b().onShare("Locked.dat")));
    EXPECT_EQ(readBytes(server() / "Locked.dat"), "N:\\Docs\\a.doc\r\n");
}

// A mount with the client's default caches draws the start-up warning naming the options that
// fix it; one mounted with them draws none.
TEST_F(ShareFiles, ACachingMountIsNamedWithTheOptionsThatFixIt) {
    for (const ShareMachine& m : machines()) {
        const std::string warning = platform::networkFolderCacheWarning(m.network());
        if (shareVariable("CACHE") != "uncached") {
            EXPECT_NE(warning.find(m.network()), std::string::npos) << warning;
            EXPECT_NE(warning.find(fixOptions()), std::string::npos) << warning;
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

// On an SMB share the server's configuration decides who may use a file. A list it keeps from
// the folder's group is named in the start-up warning, seen from its owner's machine and from
// the other; lists and new files that the share's masks open to the group are not.
TEST_F(ShareFiles, AListTheServerKeepsFromTheGroupIsNamed) {
    if (!smb()) GTEST_SKIP() << "the server's own view of access is read on SMB shares";
    shared::writeLines(a().onShare("Files.dat"), {"N:\\Docs\\a.doc"});
    const std::vector<std::string> lists = {"Locked.dat", "Files.dat"};
    for (const ShareMachine& m : machines())
        EXPECT_EQ(platform::filesHiddenFromTheGroup(m.network(), lists), std::vector<std::string>{}) << m.name;
    // Made on the server, as a create mask of 0600 would leave it. (A mode changed on the server
    // under a file a client still holds open is not seen by that client until it lets go.)
    writeBytes(server() / "Locked.dat", "N:\\Docs\\a.doc\r\n");
    fs::permissions(server() / "Locked.dat", fs::perms(0600));
    for (const ShareMachine& m : machines()) {
        // A caching client keeps a name it found missing for a while; the check is of what the
        // server says of a file the machine sees.
        for (int tries = 0; tries < 100 && !fs::exists(m.mount / "Locked.dat"); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(platform::filesHiddenFromTheGroup(m.network(), lists), std::vector<std::string>{"Locked.dat"})
            << m.name;
        const std::string warning = platform::networkFolderCacheWarning(m.network());
        EXPECT_NE(warning.find("the server keeps Locked.dat from the folder's group"), std::string::npos) << warning;
    }
}

}  // namespace
}  // namespace varkel::test
