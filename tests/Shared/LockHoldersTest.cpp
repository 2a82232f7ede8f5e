/*
 * Checks the holder records that locking keeps beside Locked.dat in the network folder. Each lock
 * is a line in Locked.dat plus a quoted record in Holders.dat: document, user, host, pid, began,
 * beat. The tests check that unlocks and heartbeats maintain these records. They also check how
 * describeLocks turns a record into text with an age and a stale flag, and when releaseLockOf lets
 * a recovering launcher drop a lock. The tables write record lines directly, after replacing $ME,
 * $LIVE and $DEAD with this host, a running pid and an ended pid.
 */
#include "File.h"
#include "LockHolders.h"
#include "LockList.h"
#include "Process.h"
#include "TestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

namespace varkel::shared {
namespace {

using test::readBytes;
using test::writeBytes;
namespace fs = std::filesystem;

// Maps N: to the scratch folder, so "N:\" resolves to work() and both lists can be read and
// written there directly.
class Holders : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mapDrives("N: " + work().string() + "\n");
    }
    const std::string net = "N:\\";
};

TEST_F(Holders, ALockRecordsItsHolderAndTheUnlockRemovesIt) {
    ASSERT_EQ(lockDocument(net, "N:\\Docs\\a.txt"), LockResult::Granted);
    ASSERT_EQ(lockDocument(net, "N:\\Docs\\b.txt"), LockResult::Granted);
    // A differently cased name counts as the same locked document. The holder lookup, by contrast,
    // is case-sensitive; see OtherCaseIsAnotherLock.
    EXPECT_EQ(lockDocument(net, "n:\\docs\\A.TXT"), LockResult::InUse);
    const std::vector<LockHolder> holders = readHolders(net);
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].document, "N:\\Docs\\a.txt");
    EXPECT_EQ(holders[0].user, platform::userName());
    EXPECT_EQ(holders[0].host, platform::hostName());
    EXPECT_EQ(holders[0].pid, platform::currentProcessId());
    // A new lock's first heartbeat is its start time, so both fields hold the same second.
    EXPECT_EQ(holders[0].began, holders[0].beat);
    // On a local folder the network folder's clock is this machine's.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(holders[0].began - now), 2);
    // Locked.dat keeps its format.
    EXPECT_EQ(readBytes(work() / "Locked.dat"), "N:\\Docs\\a.txt\r\nN:\\Docs\\b.txt\r\n");
    // Sixteen characters cover the quoted document and its comma. The document field is quoted
    // while Locked.dat keeps bare names.
    EXPECT_EQ(readBytes(work() / "Holders.dat").substr(0, 16), "\"N:\\Docs\\a.txt\",");

    unlockDocument(net, "N:\\Docs\\a.txt");
    ASSERT_EQ(readHolders(net).size(), 1u);
    EXPECT_EQ(readHolders(net)[0].document, "N:\\Docs\\b.txt");
    unlockDocument(net, "N:\\Docs\\b.txt");
    // Removing the last record deletes Holders.dat rather than leaving it empty.
    EXPECT_FALSE(fs::exists(work() / "Holders.dat"));
}

TEST_F(Holders, TheHeartbeatMovesOnlyThisProcesssRecord) {
    ASSERT_EQ(lockDocument(net, "N:\\a.txt"), LockResult::Granted);
    // Before it, the record of another holder of that document.
    writeBytes(work() / "Holders.dat",
               "\"N:\\a.txt\",ann,elsewhere,42,100,100\r\n" + readBytes(work() / "Holders.dat"));
    // The other host's record comes first and keeps beat 100. Only the record this process wrote
    // moves to 99999.
    EXPECT_TRUE(beat(net, "N:\\a.txt", 99999));
    const std::vector<LockHolder> holders = readHolders(net);
    ASSERT_EQ(holders.size(), 2u);
    EXPECT_EQ(holders[0].beat, 100);
    EXPECT_EQ(holders[1].beat, 99999);
    // Returns false when no record of this process exists for the document.
    EXPECT_FALSE(beat(net, "N:\\other.txt", 99999));
}

// A process of this host that has ended.
int32_t endedProcess() {
    // The child exits at once and is reaped, so its pid names no running process here, which gives
    // a dependable "gone" holder.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

struct HolderCase {
    std::string name;
    std::string record;  // the holder line, or empty for none; $ME is this host, $PID a pid
    int64_t now;
    bool stale;
    std::string text;
};

class Judged : public Holders, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(Judged, EachLockShowsItsHolderAgeAndWhetherItIsStale) {
    const HolderCase& c = GetParam();
    std::string record = c.record;
    const auto put = [&](const std::string& key, const std::string& value) {
        for (size_t at; (at = record.find(key)) != std::string::npos;) record.replace(at, key.size(), value);
    };
    put("$ME", platform::hostName());
    // The test process itself, so it is certainly running on this host.
    put("$LIVE", std::to_string(platform::currentProcessId()));
    put("$DEAD", std::to_string(endedProcess()));
    writeBytes(work() / "Holders.dat", record);
    const std::vector<LockView> views = describeLocks({"N:\\Docs\\a.txt"}, readHolders(net), c.now);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].stale, c.stale);
    std::string expected = c.text;
    for (size_t at; (at = expected.find("$ME")) != std::string::npos;) expected.replace(at, 3, platform::hostName());
    EXPECT_EQ(views[0].text, "N:\\Docs\\a.txt \x97 " + expected);
}

// Ages count from began and are shown in whole minutes, rounded down. LiveHereAndFresh: 1725 -
// 1000 = 725 s, which shows as 12 min. OtherHostBeating: 4100 - 1000 = 3100 s, which shows as 51
// min. It is not stale because its last beat is 100 s old. OtherHostSilent: the last beat is 181 s
// old, so it is stale at 3 min. On this host a dead pid is stale after only 10 s. A record that is
// unquoted or has a non-numeric pid gives "holder unknown", and when a document has several
// records the last one is used.
INSTANTIATE_TEST_SUITE_P(
    Holders, Judged,
    ::testing::Values(HolderCase{"NoRecord", "", 1000, false, "holder unknown"},
                      HolderCase{"UnreadableRecord", "N:\\Docs\\a.txt,ann\r\n\"N:\\Docs\\a.txt\",ann,h,x,1,1\r\n", 1000,
                                 false, "holder unknown"},
                      HolderCase{"LiveHereAndFresh", "\"N:\\Docs\\a.txt\",ANN,$ME,$LIVE,1000,1700\r\n",
                                 1000 + 12 * 60 + 5, false, "ANN on $ME, 12 min"},
                      HolderCase{"GoneFromThisHost", "\"N:\\Docs\\a.txt\",ANN,$ME,$DEAD,1000,1000\r\n", 1010, true,
                                 "ANN on $ME, under a minute, stale"},
                      HolderCase{"OtherHostBeating", "\"N:\\Docs\\a.txt\",BOB,far,1,1000,4000\r\n", 4100, false,
                                 "BOB on far, 51 min"},
                      HolderCase{"OtherHostSilent", "\"N:\\Docs\\a.txt\",BOB,far,1,1000,1000\r\n", 1000 + 181, true,
                                 "BOB on far, 3 min, stale"},
                      HolderCase{"OtherCaseIsAnotherLock", "\"N:\\DOCS\\A.TXT\",BOB,far,1,1000,1000\r\n", 1000, false,
                                 "holder unknown"},
                      HolderCase{"TheLatestRecordCounts",
                                 "\"N:\\Docs\\a.txt\",OLD,far,1,10,10\r\n\"N:\\Docs\\a.txt\",NEW,far,2,1000,1000\r\n",
                                 1000, false, "NEW on far, under a minute"}),
    [](const auto& info) { return info.param.name; });

// Whose lock a recovering launcher may release: the one that holder records name as its own.
struct ReleaseCase {
    std::string name;
    std::string record;  // the holder line of N:\Docs\a.txt (none when empty), as above
    bool listed;         // the lock line is there
    // 0 means the releasing launcher does not know when its holding began.
    int64_t began;       // what the releasing launcher knows of its holding (0: not when)
    // Used only when the document has no holder record at all.
    bool unrecordedIsOurs;
    Release result;
    bool recordStays;
};

class Released : public Holders, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(Released, OnlyALockWhoseRecordNamesTheHoldingGoes) {
    const ReleaseCase& c = GetParam();
    const int32_t dead = endedProcess();
    std::string record = c.record;
    const auto put = [&](const std::string& key, const std::string& value) {
        for (size_t at; (at = record.find(key)) != std::string::npos;) record.replace(at, key.size(), value);
    };
    put("$ME", platform::hostName());
    // Uses the parent's pid, which is alive and differs from this process's own pid.
    put("$LIVE", std::to_string(::getppid()));  // alive, and not this process
    put("$DEAD", std::to_string(dead));
    const std::string others = "N:\\Docs\\b.txt\r\n";
    writeBytes(work() / "Locked.dat", (c.listed ? "N:\\Docs\\a.txt\r\n" : "") + others);
    if (!record.empty()) writeBytes(work() / "Holders.dat", record);
    const bool live = c.record.find("$LIVE") != std::string::npos;
    const Holding holding{platform::hostName(), live ? ::getppid() : dead, c.began};

    EXPECT_EQ(releaseLockOf(net, "N:\\Docs\\a.txt", holding, c.unrecordedIsOurs), c.result);
    const bool gone = c.result == Release::Released;
    // The line for b.txt must always survive. The line for a.txt goes only on Released.
    EXPECT_EQ(readBytes(work() / "Locked.dat"), (c.listed && !gone ? "N:\\Docs\\a.txt\r\n" : "") + others);
    // The record goes with its lock, and so does one of a lock never listed that names the holding.
    EXPECT_EQ(fs::exists(work() / "Holders.dat") && readBytes(work() / "Holders.dat") == record, c.recordStays);
}

// OursByItsTime matches host, pid and start time, so the lock is released. SameProcessAnotherTime
// has the same pid but began 2000 against 1000, so it is NotOurs. Without a known start time, a
// dead pid is released and a live one is NotOurs. In TheLatestRecordIsAStrangers the last record
// names another host, so the lock stays even though the flag says unrecorded locks are ours. A
// lock that was never listed gives NotListed, but a record naming this holding is removed anyway.
INSTANTIATE_TEST_SUITE_P(
    Holders, Released,
    ::testing::Values(ReleaseCase{"OursByItsTime", "\"N:\\Docs\\a.txt\",ann,$ME,$DEAD,1000,1000\r\n", true, 1000, false,
                                  Release::Released, false},
                      ReleaseCase{"SameProcessAnotherTime", "\"N:\\Docs\\a.txt\",ann,$ME,$DEAD,2000,2000\r\n", true,
                                  1000, false, Release::NotOurs, true},
                      ReleaseCase{"OursGoneWithoutItsTime", "\"N:\\Docs\\a.txt\",ann,$ME,$DEAD,1000,1000\r\n", true, 0,
                                  false, Release::Released, false},
                      ReleaseCase{"AliveWithoutItsTime", "\"N:\\Docs\\a.txt\",ann,$ME,$LIVE,1000,1000\r\n", true, 0,
                                  false, Release::NotOurs, true},
                      ReleaseCase{"AnotherHost", "\"N:\\Docs\\a.txt\",ann,far,$DEAD,1000,1000\r\n", true, 0, false,
                                  Release::NotOurs, true},
                      ReleaseCase{
                          "TheLatestRecordIsAStrangers",
                          "\"N:\\Docs\\a.txt\",ann,$ME,$DEAD,1000,1000\r\n\"N:\\Docs\\a.txt\",bob,far,7,1200,1200\r\n",
                          true, 1000, true, Release::NotOurs, true},
                      ReleaseCase{"UnrecordedAndNotOurs", "", true, 0, false, Release::NotOurs, false},
                      ReleaseCase{"UnrecordedAndOurs", "", true, 0, true, Release::Released, false},
                      ReleaseCase{"NeverListedRecordOfOurs", "\"N:\\Docs\\a.txt\",ann,$ME,$DEAD,1000,1000\r\n", false,
                                  0, false, Release::NotListed, false},
                      ReleaseCase{"NeverListedRecordOfAStranger", "\"N:\\Docs\\a.txt\",ann,far,$DEAD,1000,1000\r\n",
                                  false, 0, false, Release::NotListed, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varkel::shared
