// A launcher killed (kill -9) at each step of a cycle, and one asked to end by a signal: the
// next start recovers every edit, once, and leaves no plaintext, key material or lock behind.
#include "LauncherFixture.h"

#include "CycleRecord.h"
#include "LockHolders.h"
#include "Process.h"
#include "ProcessWaits.h"
#include "Seals.h"
#include "Spawn.h"

#include <QLineEdit>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace varkel::user::test {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

using ::varkel::test::spawn;

uintmax_t sizeOr0(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

class Crash : public Launcher {
protected:
    void SetUp() override {
        Launcher::SetUp();
        // Appends an edit, says so, and lingers when asked to.
        writeBytes(editor_,
                   "#!/bin/sh\nprintf ' edited' >> \"$1\"\necho $$ > ../app.pid\n: > ../saved\n"
                   "[ -e ../linger ] && exec sleep 60\nexit 0\n");
    }
    void TearDown() override {
        endApplication();
        Launcher::TearDown();
    }
    pid_t startDriver(const std::string& document, std::vector<std::string> options = {}) {
        std::vector<std::string> words = {LAUNCHER_DRIVER, document};
        words.insert(words.end(), options.begin(), options.end());
        return spawn(words, root() / "driver.err");
    }
    // A launcher with N:\Docs\report.txt open in an application that has saved an edit and runs on.
    pid_t startWithTheApplicationRunning() {
        writeBytes(root() / "linger", "");
        const pid_t launcher = startDriver("N:\\Docs\\report.txt");
        EXPECT_TRUE(waitFor([&] { return fs::exists(root() / "saved"); })) << driverErrors();
        return launcher;
    }
    // The lingering application outlives a killed launcher: it is ended here.
    void endApplication() {
        if (!fs::exists(root() / "app.pid")) return;
        const pid_t app = std::stoi(readBytes(root() / "app.pid"));
        ::kill(app, SIGKILL);
        // The application is the killed launcher's child, not always ours to wait for: it is
        // gone once no process of that id is left but a zombie, which holds no file open.
        int status = 0;
        for (const auto until = Clock::now() + std::chrono::seconds(10); Clock::now() < until;) {
            if (::waitpid(app, &status, WNOHANG) == app || !running(app)) break;
            std::this_thread::sleep_for(milliseconds(10));
        }
        fs::remove(root() / "app.pid");
    }
    // The program a process runs now (it changes at an exec); empty once it has gone.
    static std::string programOf(pid_t pid) {
        std::string name = readBytes("/proc/" + std::to_string(pid) + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    static bool running(pid_t pid) {
        const std::string stat = readBytes("/proc/" + std::to_string(pid) + "/stat");
        const size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
    }
    // Key material and scratch files of the launcher in the working folder.
    std::vector<std::string> leftInWorkingFolder() const {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(work())) {
            const std::string name = entry.path().filename();
            if (name != "network.dat" && name != "Vrkdec.dat") left.push_back(name);
        }
        return left;
    }
    std::string driverErrors() const { return readBytes(root() / "driver.err"); }
};

// Where the launcher is killed: at a recorded step (the driver kills itself the moment the
// step is recorded), or from outside while a file is part written or the application runs.
enum class Outside { No, DuringTheFetch, DuringDecryption, WhileTheApplicationRuns, DuringEncryption };
// What else the crash left half done, beyond where the launcher was killed.
enum class HalfDone {
    Nothing,
    Wipe,    // the working copy was half overwritten by the wipe
    Record,  // the document was replaced, but the record not yet told so
};
struct KillPoint {
    std::string name;
    std::string step;
    Outside outside = Outside::No;
    bool large = false;  // a document large enough to be caught half decrypted or encrypted
    bool edited = true;  // the edit was saved before the kill, so the document must hold it
    bool newDocument = false;
    HalfDone halfDone = HalfDone::Nothing;
};

const KillPoint kKillPoints[] = {
    {"BeforeDecrypting", "opening", Outside::No, false, false, false, HalfDone::Nothing},
    {"DuringTheFetch", "", Outside::DuringTheFetch, true, false, false, HalfDone::Nothing},
    {"DuringDecryption", "", Outside::DuringDecryption, true, false, false, HalfDone::Nothing},
    {"WhileTheApplicationRuns", "", Outside::WhileTheApplicationRuns, false, true, false, HalfDone::Nothing},
    {"BeforeEncrypting", "encrypting", Outside::No, false, true, false, HalfDone::Nothing},
    {"DuringEncryption", "", Outside::DuringEncryption, true, true, false, HalfDone::Nothing},
    {"AfterTheCopyBack", "written", Outside::No, false, true, false, HalfDone::Nothing},
    {"BeforeTheUnlock", "unlocking", Outside::No, false, true, false, HalfDone::Nothing},
    {"DuringTheWipe", "unlocking", Outside::No, false, true, false, HalfDone::Wipe},
    {"BetweenTheCopyBackAndItsRecord", "encrypting", Outside::No, false, true, false, HalfDone::Record},
    {"NewDocumentWhileTheApplicationRuns", "", Outside::WhileTheApplicationRuns, false, true, true, HalfDone::Nothing},
    {"NewDocumentAfterTheCopyBack", "written", Outside::No, false, true, true, HalfDone::Nothing},
};

void PrintTo(const KillPoint& kill, std::ostream* out) { *out << kill.name; }

class KillPoints : public Crash, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(KillPoints, TheNextStartRecoversEveryEditOnceAndLeavesNothingBehind) {
    const KillPoint& kill = GetParam();
    const fs::path document = share_ / "Docs" / "report.txt";
    const std::string original = kill.newDocument ? " \r\n" : kill.large ? kMark + std::string(32u << 20, 'p') : kMark;
    const std::string name = "N:\\Docs\\report.txt";
    const shared::SealKey sealKey(kKey);
    if (!kill.newDocument) {
        encrypt(document, original);
        shared::updateSeals("N:\\", {sealKey.sealOf(name, name)});
    }
    if (kill.outside == Outside::WhileTheApplicationRuns) writeBytes(root() / "linger", "");
    std::vector<std::string> options;
    if (kill.newDocument) options.push_back("--new");
    if (!kill.step.empty()) options.insert(options.end(), {"--kill-at", kill.step});
    const pid_t launcher = startDriver("N:\\Docs\\report.txt", options);

    switch (kill.outside) {
        case Outside::No:
            break;
        case Outside::DuringTheFetch:  // the document's bytes copied into the working folder
            ASSERT_TRUE(waitFor([&] { return sizeOr0(work() / "vrktemp.bin") > 0; }, milliseconds(0)));
            break;
        case Outside::DuringDecryption:
            ASSERT_TRUE(waitFor([&] { return sizeOr0(work() / "report.txt") > 0; }, milliseconds(0)));
            break;
        case Outside::WhileTheApplicationRuns:
            ASSERT_TRUE(waitFor([&] { return fs::exists(root() / "saved"); }));
            break;
        case Outside::DuringEncryption:  // after the edit: before it, vrktemp.bin holds the document as fetched
            ASSERT_TRUE(waitFor([&] { return fs::exists(root() / "saved"); }, milliseconds(0)));
            ASSERT_TRUE(waitFor([&] { return sizeOr0(work() / "vrktemp.bin") > 0; }, milliseconds(0)));
            break;
    }
    if (kill.outside != Outside::No) ::kill(launcher, SIGKILL);
    ASSERT_EQ(waitForExit(launcher), -SIGKILL) << driverErrors();
    // The kill did land half way.
    if (kill.outside == Outside::DuringDecryption) {
        EXPECT_LT(sizeOr0(work() / "report.txt"), original.size());
    }
    if (kill.outside == Outside::DuringTheFetch) {
        EXPECT_LT(sizeOr0(work() / "vrktemp.bin"), original.size());
        EXPECT_FALSE(fs::exists(work() / "report.txt"));
    }
    if (kill.outside == Outside::DuringEncryption) {
        EXPECT_LT(sizeOr0(work() / "vrktemp.bin"), original.size() + 7);
    }
    endApplication();
    ASSERT_TRUE(fs::exists(work() / kCycleRecordFile));
    if (kill.halfDone == HalfDone::Wipe) {
        writeBytes(work() / "report.txt", std::string(readBytes(work() / "report.txt").size(), '\0'));
    }
    if (kill.halfDone == HalfDone::Record) encrypt(document, readBytes(work() / "report.txt"));

    const std::string expected = original + (kill.edited ? " edited" : "");
    {
        auto form = start();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_EQ(dialogs_.messages[0].rfind("The launcher was ended while N:\\Docs\\report.txt was open.", 0), 0u)
            << dialogs_.messages[0];
        EXPECT_TRUE(child<QPushButton>(*form, "Command1")->isVisible());
        form->close();
    }
    if (kill.newDocument && !kill.edited) {
        EXPECT_FALSE(fs::exists(document));
    } else {
        EXPECT_EQ(decrypt(document), expected);
    }
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    EXPECT_FALSE(fs::exists(share_ / "Docs" / "report.txt.vrknew"));
    EXPECT_FALSE(fs::exists(share_ / "Docs" / "report.txt.vrk"));
    // Sealed as it is, or unsealed; never sealed with another's digest, which would shut the user out.
    if (const auto seal = shared::sealOfDocument("N:\\", name).seal; seal && fs::exists(document)) {
        EXPECT_EQ(*seal, sealKey.sealOf(name, name));
    }

    // Nothing is recovered twice.
    dialogs_.messages.clear();
    const std::string encrypted = readBytes(document);
    {
        auto form = start();
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
        form->close();
    }
    EXPECT_EQ(readBytes(document), encrypted);
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Launcher, KillPoints, ::testing::ValuesIn(kKillPoints),
                         [](const auto& info) { return info.param.name; });

// Where a launcher is killed between taking the lock and recording that it holds it: at each
// change it makes on the disk there, or from outside the moment the lock is listed (a large
// document takes long to be noted in the record).
struct LockKill {
    std::string name;
    std::string at;             // the driver's --kill-at; empty: from outside
    bool newDocument = false;   // a new document is registered in that span, an existing one not
    bool lockWasListed = true;  // the lock line was written before the kill
};

const LockKill kLockKills[] = {
    {"AfterTheRecordOfTheLocking", "locking", false, false},
    {"AfterTheHolderRecord", "holder recorded", false, false},
    {"AfterTheLockLine", "listed", false, true},
    {"AfterTheListGuard", "locked", false, true},
    {"AfterTheRegistration", "registered", true, true},
    {"FromOutsideOnceListed", "", false, true},
};

void PrintTo(const LockKill& kill, std::ostream* out) { *out << kill.name; }

class LockKills : public Crash, public ::testing::WithParamInterface<LockKill> {};

TEST_P(LockKills, TheNextStartReleasesItsOwnLockAndTheDocumentOpens) {
    const LockKill& kill = GetParam();
    const fs::path document = share_ / "Docs" / "report.txt";
    const std::string original = kill.newDocument ? "" : kMark + std::string(kill.at.empty() ? 64u << 20 : 0, 'p');
    if (!kill.newDocument) encrypt(document, original);
    std::vector<std::string> options;
    if (kill.newDocument) options.push_back("--new");
    if (!kill.at.empty()) options.insert(options.end(), {"--kill-at", kill.at});
    const pid_t launcher = startDriver("N:\\Docs\\report.txt", options);
    if (kill.at.empty()) {
        ASSERT_TRUE(waitFor([&] { return sizeOr0(share_ / "Locked.dat") > 0; }, milliseconds(0)));
        ::kill(launcher, SIGKILL);
    }
    ASSERT_EQ(waitForExit(launcher), -SIGKILL) << driverErrors();
    ASSERT_TRUE(fs::exists(work() / kCycleRecordFile));
    if (kill.lockWasListed) {
        ASSERT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\report.txt\r\n");
    }
    if (kill.at.empty()) {
        EXPECT_FALSE(fs::exists(work() / "report.txt")) << "the kill came after the decryption began";
    }

    auto form = start();
    if (kill.lockWasListed) {
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_NE(dialogs_.messages[0].find("N:\\Docs\\report.txt"), std::string::npos) << dialogs_.messages[0];
        EXPECT_NE(dialogs_.messages[0].find("It has not been changed."), std::string::npos) << dialogs_.messages[0];
    } else {
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});  // nothing of its own was left
    }
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(shared::readHolders("N:\\").size(), 0u);
    EXPECT_FALSE(fs::exists(share_ / "Locked.lck"));
    for (const std::string& name : leftInWorkingFolder())
        EXPECT_TRUE(name.size() > 2 && name[0] == 'k' && name[1] >= '1' && name[1] <= '6') << name;

    // The document opens as if nothing had happened.
    dialogs_.messages.clear();
    if (kill.newDocument) {
        form->setDirPath("N:\\Docs");
        child<QLineEdit>(*form, "Text1")->setText("report.txt");
    } else {
        child<QLabel>(*form, "Label1")->setText("N:\\Docs\\report.txt");
    }
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    EXPECT_EQ(decrypt(document), (kill.newDocument ? " \r\n" : original) + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    form->close();
}

INSTANTIATE_TEST_SUITE_P(Launcher, LockKills, ::testing::ValuesIn(kLockKills),
                         [](const auto& info) { return info.param.name; });

// Another launcher's lock, found where the killed launcher's record says it was taking or held
// its own: it stays, whoever holds it and however the lists came to be so.
enum class OtherHolder { AliveOnThisHost, OnAnotherHost, UnknownAddedByHand };
struct StrangersLock {
    std::string name;
    std::string killedAt;  // the step recorded when the launcher was killed
    OtherHolder holder;
};

const StrangersLock kStrangersLocks[] = {
    {"WhileLockingAliveOnThisHost", "locking", OtherHolder::AliveOnThisHost},
    {"WhileLockingOnAnotherHostWithTheSameProcessId", "locking", OtherHolder::OnAnotherHost},
    {"WhileLockingAddedByHand", "locking", OtherHolder::UnknownAddedByHand},
    {"OnceOpeningAliveOnThisHost", "opening", OtherHolder::AliveOnThisHost},
    {"OnceOpeningOnAnotherHostWithTheSameProcessId", "opening", OtherHolder::OnAnotherHost},
    {"OnceOpeningAddedByHand", "opening", OtherHolder::UnknownAddedByHand},
};

void PrintTo(const StrangersLock& lock, std::ostream* out) { *out << lock.name; }

class StrangersLocks : public Crash, public ::testing::WithParamInterface<StrangersLock> {};

TEST_P(StrangersLocks, AreNeverReleasedByTheRecoveryOfAKilledLauncher) {
    const StrangersLock& lock = GetParam();
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    const pid_t launcher = startDriver("N:\\Docs\\report.txt", {"--kill-at", lock.killedAt});
    ASSERT_EQ(waitForExit(launcher), -SIGKILL) << driverErrors();
    ASSERT_TRUE(fs::exists(work() / kCycleRecordFile));
    // Meanwhile the administrator cleared the lists, and another took the document.
    const std::string line = "N:\\Docs\\report.txt\r\n";
    writeBytes(share_ / "Locked.dat", line);
    fs::remove(share_ / "Holders.dat");
    const std::string holder =
        lock.holder == OtherHolder::AliveOnThisHost
            ? platform::hostName() + "," + std::to_string(::getpid())
            : "pc-elsewhere," + std::to_string(launcher);  // the dead launcher's id, on another host
    if (lock.holder != OtherHolder::UnknownAddedByHand)
        writeBytes(share_ / "Holders.dat", "\"N:\\Docs\\report.txt\",ann," + holder + ",1765370000,1765370000\r\n");
    const std::string holders = fs::exists(share_ / "Holders.dat") ? readBytes(share_ / "Holders.dat") : "";

    auto form = start();
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), line);
    EXPECT_EQ(fs::exists(share_ / "Holders.dat") ? readBytes(share_ / "Holders.dat") : "", holders);
    EXPECT_FALSE(fs::exists(work() / kCycleRecordFile));
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    if (lock.killedAt == "locking") {
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    }

    dialogs_.messages.clear();
    child<QLabel>(*form, "Label1")->setText("N:\\Docs\\report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kInUseMessage});
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), line);
    EXPECT_EQ(decrypt(document), kMark);
    form->close();
}

INSTANTIATE_TEST_SUITE_P(Launcher, StrangersLocks, ::testing::ValuesIn(kStrangersLocks),
                         [](const auto& info) { return info.param.name; });

TEST_F(Crash, EditsToADocumentThatChangedMeanwhileAreKeptEncryptedBesideIt) {
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    const pid_t launcher = startWithTheApplicationRunning();
    ::kill(launcher, SIGKILL);
    ASSERT_EQ(waitForExit(launcher), -SIGKILL);
    endApplication();
    encrypt(document, "written by someone else");  // the administrator restored an older copy

    auto form = start();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("kept encrypted in N:\\Docs\\report.txt.vrk."), std::string::npos)
        << dialogs_.messages[0];
    form->close();
    EXPECT_EQ(decrypt(document), "written by someone else");
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt.vrk"), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

TEST_F(Crash, ACopyStillOpenInTheApplicationIsTakenBackOnlyOnceItIsClosed) {
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    writeBytes(editor_,
               "#!/bin/sh\nprintf ' edited' >> \"$1\"\necho $$ > ../app.pid\nexec 3<\"$1\"\n: > ../saved\n"
               "exec sleep 60\n");
    const pid_t launcher = startWithTheApplicationRunning();
    // The script has saved; the copy is still open in it, and is to be named once it is `sleep`.
    ASSERT_TRUE(waitFor([&] { return programOf(std::stoi(readBytes(root() / "app.pid"))) == "sleep"; }));
    ::kill(launcher, SIGKILL);
    ASSERT_EQ(waitForExit(launcher), -SIGKILL);
    {
        auto form = start();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_NE(dialogs_.messages[0].find("is still open in sleep (process "), std::string::npos)
            << dialogs_.messages[0];
        form->close();
    }
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\report.txt\r\n");  // nobody else opens it meanwhile
    EXPECT_TRUE(fs::exists(work() / kCycleRecordFile));
    endApplication();
    dialogs_.messages.clear();
    {
        auto form = start();
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        EXPECT_NE(dialogs_.messages[0].find("encrypted back into it"), std::string::npos) << dialogs_.messages[0];
        form->close();
    }
    EXPECT_EQ(decrypt(document), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

TEST_F(Crash, ARecordThatCannotBeReadIsLeftAsItIsAndSaidSo) {
    writeBytes(work() / kCycleRecordFile, "editing\r\nN:\\Docs\\report.txt\r\n");  // cut short
    auto form = start();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("could not be read"), std::string::npos) << dialogs_.messages[0];
    EXPECT_EQ(readBytes(work() / kCycleRecordFile), "editing\r\nN:\\Docs\\report.txt\r\n");
    EXPECT_TRUE(child<QPushButton>(*form, "Command1")->isVisible());
}

// Two launchers, each in a working folder of its own, press their buttons on one document at
// the same moment: one opens it, the other is told it is in use, and no edit is lost.
TEST_F(Crash, TwoLaunchersAtOnceOpenADocumentOnceBetweenThem) {
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    writeBytes(editor_, "#!/bin/sh\nsleep 1\nprintf ' edited' >> \"$1\"\n");
    const fs::path second = root() / "work2";
    fs::create_directories(second);
    fs::copy_file(work() / "network.dat", second / "network.dat");
    const pid_t first = startDriver("N:\\Docs\\report.txt");
    pid_t other = 0;
    {
        const OutsideTheWorkingFolder there(second);
        other = spawn({LAUNCHER_DRIVER, "N:\\Docs\\report.txt"}, root() / "driver2.err");
    }
    EXPECT_EQ(waitForExit(first), 0) << driverErrors();
    EXPECT_EQ(waitForExit(other), 0) << readBytes(root() / "driver2.err");
    const std::string said = driverErrors() + readBytes(root() / "driver2.err");
    size_t refused = 0;
    for (size_t at = said.find(kInUseMessage); at != std::string::npos; at = said.find(kInUseMessage, at + 1))
        ++refused;
    EXPECT_EQ(refused, 1u) << said;
    EXPECT_EQ(decrypt(document), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
    for (const auto& entry : fs::directory_iterator(second))
        EXPECT_TRUE(entry.path().filename() == "network.dat" || entry.path().filename() == "Vrkdec.dat")
            << entry.path();
}

// While one launcher has N:\Docs\report.txt open, every other spelling of that document is
// refused as in use: another letter case, the host path through drive C:, a symbolic link.
TEST_F(Crash, EverySpellingOfAnOpenDocumentIsRefusedAsInUse) {
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    fs::create_directories(root() / "links");
    fs::create_symlink(document, root() / "links" / "mine.txt");
    fs::create_symlink(share_ / "Docs", share_ / "Shortcut");
    const pid_t launcher = startWithTheApplicationRunning();
    const fs::path second = root() / "work2";  // the other launcher works in a folder of its own
    fs::create_directories(second);
    fs::copy_file(work() / "network.dat", second / "network.dat");
    const std::string locked = readBytes(share_ / "Locked.dat");
    ASSERT_EQ(locked, "N:\\Docs\\report.txt\r\n");
    for (const std::string& spelling : std::vector<std::string>{
             "n:\\docs\\REPORT.TXT", "C:" + document.string(), "N:\\Shortcut\\report.txt",
             "N:\\Docs\\..\\Docs\\report.txt", platform::windowsPath(root() / "links" / "mine.txt")}) {
        SCOPED_TRACE(spelling);
        dialogs_.messages.clear();
        const OutsideTheWorkingFolder there(second);
        auto form = start();
        child<QLabel>(*form, "Label1")->setText(QString::fromStdString(spelling));
        QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kInUseMessage});
        EXPECT_TRUE(dialogs_.questions.empty());
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), locked);
        EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\report.txt\r\n");
    }
    endApplication();
    EXPECT_EQ(waitForExit(launcher), 0) << driverErrors();
    EXPECT_EQ(decrypt(document), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
}

// The waiting launcher's holder record names it and its heartbeat moves; killed, its lock
// shows stale.
TEST_F(Crash, AWaitingLauncherKeepsItsHolderRecordAliveAndACrashedOneGoesStale) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    writeBytes(root() / "linger", "");
    const pid_t launcher = startDriver("N:\\Docs\\report.txt", {"--heartbeat-ms", "200"});
    ASSERT_TRUE(waitFor([&] { return fs::exists(root() / "saved"); })) << driverErrors();
    const auto holder = [&] {
        const std::vector<shared::LockHolder> holders = shared::readHolders("N:\\");
        return holders.size() == 1 ? holders[0] : shared::LockHolder{};
    };
    const shared::LockHolder first = holder();
    EXPECT_EQ(first.document, "N:\\Docs\\report.txt");
    EXPECT_EQ(first.pid, launcher);
    EXPECT_EQ(first.host, platform::hostName());
    EXPECT_EQ(first.user, platform::userName());
    EXPECT_TRUE(waitFor([&] { return holder().beat > first.beat; }, milliseconds(50))) << "the heartbeat never moved";
    EXPECT_EQ(holder().began, first.began);
    const auto judged = [&] {
        return shared::describeLocks(shared::readEntries("N:\\Locked.dat"), shared::readHolders("N:\\"),
                                     holder().beat)[0];
    };
    EXPECT_FALSE(judged().stale) << judged().text;

    ::kill(launcher, SIGKILL);
    waitForExit(launcher);
    EXPECT_TRUE(judged().stale) << judged().text;
    EXPECT_NE(judged().text.find(", stale"), std::string::npos);
}

// Key material of the library in the working folder.
std::vector<std::string> keyFiles(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.size() >= 2 && name[0] == 'k' && name[1] >= '1' && name[1] <= '6') found.push_back(name);
    }
    return found;
}

class Signals : public Crash, public ::testing::WithParamInterface<int> {};

TEST_P(Signals, AtRestTheLauncherEndsInOrderWithNoKeyMaterialLeft) {
    const pid_t launcher = spawn({LAUNCHER_PROGRAM}, root() / "driver.err");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work() / "k1.bin"); }));
    std::this_thread::sleep_for(milliseconds(200));
    ::kill(launcher, GetParam());
    EXPECT_EQ(waitForExit(launcher), 0) << driverErrors();
    EXPECT_EQ(keyFiles(work()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Launcher, Signals, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
    return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGHUP ? "SIGHUP" : "SIGINT");
});

TEST_F(Crash, SigtermDuringTheWaitBringsTheCycleToItsEnd) {
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    const pid_t launcher = startWithTheApplicationRunning();
    std::this_thread::sleep_for(milliseconds(100));
    ::kill(launcher, SIGTERM);
    EXPECT_EQ(waitForExit(launcher), 0) << driverErrors();
    endApplication();
    EXPECT_EQ(keyFiles(work()), std::vector<std::string>{});
    EXPECT_EQ(decrypt(document), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_EQ(leftInWorkingFolder(), std::vector<std::string>{});
}

}  // namespace
}  // namespace varkel::user::test
