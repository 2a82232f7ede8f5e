// The Finished Editing window of an application that hands the document to a window of its
// own that runs already: it leaves the keyboard to that window, and a save made there after
// the button was pressed still ends up encrypted.
#include "LauncherFixture.h"

#include "Seals.h"

#include "CycleRecord.h"
#include "EditingWait.h"
#include "Process.h"
#include "ProcessWaits.h"
#include "Spawn.h"

#include <csignal>

#include <QWindow>

namespace varkel::user::test {
namespace {

const std::string kReport = "N:\\Docs\\report.txt";

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string kLateEdit = kMark + " saved after Finished Editing";

// The messages Qt gives when a window is raised or activated; the offscreen platform supports
// neither, so each request shows up here.
class ActivationRequests {
public:
    ActivationRequests() {
        seen().clear();
        previous_ = qInstallMessageHandler(&ActivationRequests::note);
    }
    ~ActivationRequests() { qInstallMessageHandler(previous_); }
    ActivationRequests(const ActivationRequests&) = delete;
    ActivationRequests& operator=(const ActivationRequests&) = delete;
    static std::vector<std::string>& seen() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void note(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("raise()") || text.contains("requestActivate()")) seen().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

// The application hands the document to its window that runs already (started here), which
// saves it with `save` (a shell command; "$n" is the copy's name) once the test says so.
class HandOffEditor : public Launcher {
protected:
    void startEditor(const std::string& save) {
        // The request appears whole, in one rename.
        writeBytes(editor_, "#!/bin/sh\necho \"$1\" > ../request.part && mv ../request.part ../request\nexit 0\n");
        writeBytes(root() / "instance.sh",
                   "#!/bin/sh\nwhile [ ! -e ../request ]; do sleep 0.02; done\nn=$(cat ../request)\n"
                   "while [ ! -e ../save ]; do sleep 0.02; done\n" +
                       save + "\n: > ../saved\n");
        ::chmod((root() / "instance.sh").c_str(), 0755);
        instance_ = platform::startProcess(platform::windowsPath(root() / "instance.sh"));
    }
    void TearDown() override {
        if (instance_ != 0) {  // a test that stopped early still lets it come to its end
            if (!fs::exists(root() / "request")) writeBytes(root() / "request", "nothing.txt\n");
            writeBytes(root() / "save", "");
            while (platform::processRunning(instance_)) QTest::qWait(20);
        }
        Launcher::TearDown();
    }
    static bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> leftInWorkingFolder() const {
        std::vector<std::string> left;
        for (const std::string name : {"report.txt", "vrktemp.bin", kCycleRecordFile})
            if (fs::exists(work() / name)) left.push_back(name);
        return left;
    }

    fs::path document() const { return share_ / "Docs" / "report.txt"; }
    int32_t instance_ = 0;
};

// Keys typed at the moment the window comes up belong to the editor: Return, Enter, Space and
// Escape do not press the button (nor close the window), and the window asks for no focus.
TEST_F(HandOffEditor, TheWindowComesUpLateTakesNoKeysAndAsksForNoFocus) {
    encrypt(document(), kMark);
    startEditor("printf ' edited' >> \"$n\"");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");

    enum { Waiting, Typed, Pressed, ClosedByAKey } stage = Waiting;
    Clock::time_point clicked;
    Clock::time_point typed;
    milliseconds cameUpAfter{0};
    const ActivationRequests requests;
    const auto watching = whileWaiting([&] {
        QDialog* window = finishedWindow(*form);
        if (stage == Waiting) {
            if (window == nullptr) return false;
            cameUpAfter = std::chrono::duration_cast<milliseconds>(Clock::now() - clicked);
            EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
            EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
            auto* button = window->findChild<QPushButton*>("cmdFinished");
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape}) {
                QTest::keyClick(window->windowHandle(), key);  // as the window system delivers it
                QTest::keyClick(window, key);
                QTest::keyClick(button, key);
            }
            writeBytes(root() / "save", "");  // the user saves in the editor only now
            typed = Clock::now();
            stage = Typed;
            return false;
        }
        if (window == nullptr) {
            stage = ClosedByAKey;
            return true;
        }
        // Many rounds of the wait have looked for the button meanwhile.
        if (Clock::now() - typed < milliseconds(600) || !fs::exists(root() / "saved")) return false;
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\report.txt\r\n");
        QTest::mouseClick(window->findChild<QPushButton*>("cmdFinished"), Qt::LeftButton);
        stage = Pressed;
        return true;
    });
    clicked = Clock::now();
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    EXPECT_EQ(stage, Pressed);
    EXPECT_GE(cameUpAfter, testTimes().finishedEditingDelay);
    EXPECT_TRUE(requests.seen().empty()) << requests.seen().front();
    EXPECT_EQ(decrypt(document()), kMark + " edited");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
}

// Finished Editing pressed before saving; the save comes afterwards.
struct LateSave {
    std::string name;
    bool byRename = false;  // the editor writes a new file and renames it over the copy
    enum Share { Unchanged, ChangedByAnotherUser, LockedByAnotherUser } share = Unchanged;
    bool launcherEndsAtOnce = false;  // the launcher is closed the moment the save has landed
    bool nothingNew = false;          // the save holds what was decrypted: nothing to take back
};

void PrintTo(const LateSave& c, std::ostream* out) { *out << c.name; }

// The editor's save of `content` into the copy "$n".
std::string saveCommand(const std::string& content, bool byRename) {
    const std::string write = "printf '%s' \"" + content + "\" > ";
    return byRename ? write + "\"$n.part~\" && mv \"$n.part~\" \"$n\"" : write + "\"$n\"";
}
const std::string kInPlace = saveCommand(kLateEdit, false);

const LateSave kLateSaves[] = {
    {"InPlaceGoesIntoTheDocument", false, LateSave::Unchanged, false, false},
    {"ByRenameGoesIntoTheDocument", true, LateSave::Unchanged, false, false},
    {"IsKeptBesideADocumentChangedMeanwhile", false, LateSave::ChangedByAnotherUser, false, false},
    {"IsKeptBesideADocumentLockedByAnotherUser", true, LateSave::LockedByAnotherUser, false, false},
    {"IsTakenWhenTheLauncherEndsRightAfterIt", false, LateSave::Unchanged, true, false},
    {"WithNothingNewIsOnlyWiped", false, LateSave::ChangedByAnotherUser, false, true},
};

class LateSaves : public HandOffEditor, public ::testing::WithParamInterface<LateSave> {};

TEST_P(LateSaves, EndEncryptedAndLeaveNoPlaintext) {
    const LateSave& c = GetParam();
    encrypt(document(), kMark);
    startEditor(saveCommand(c.nothingNew ? kMark : kLateEdit, c.byRename));
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    const auto watching = whileWaiting([&] {
        QDialog* window = finishedWindow(*form);
        if (window == nullptr) return false;
        QTest::mouseClick(window->findChild<QPushButton*>("cmdFinished"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    // The cycle has ended on the copy as it was: nothing saved yet.
    ASSERT_EQ(decrypt(document()), kMark);
    ASSERT_EQ(readBytes(share_ / "Locked.dat"), "");

    const std::string otherEdit = "another user's edit";
    if (c.share == LateSave::ChangedByAnotherUser) encryptOnly(document(), otherEdit);
    if (c.share == LateSave::LockedByAnotherUser) writeBytes(share_ / "Locked.dat", "N:\\Docs\\report.txt\r\n");
    writeBytes(root() / "save", "");
    if (c.launcherEndsAtOnce) {
        ASSERT_TRUE(waitFor([&] { return fs::exists(root() / "saved"); }));  // no event runs meanwhile
        form->close();
    } else {
        for (const auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
            if (fs::exists(root() / "saved") && !fs::exists(work() / "report.txt")) break;
            QTest::qWait(20);
        }
    }

    EXPECT_TRUE(hasLine(status(*form), "report.txt was saved again after Finished Editing"));
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    EXPECT_TRUE(leftInWorkingFolder().empty()) << leftInWorkingFolder().front();
    const fs::path kept = share_ / "Docs" / "report.txt.vrk";
    if (c.nothingNew) {
        EXPECT_EQ(decrypt(document()), otherEdit);
        EXPECT_FALSE(fs::exists(kept));
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    } else
        switch (c.share) {
            case LateSave::Unchanged:
                EXPECT_EQ(decrypt(document()), kLateEdit);
                EXPECT_EQ(shared::sealOfDocument("N:\\", kReport).seal, shared::SealKey(kKey).sealOf(kReport, kReport));
                EXPECT_FALSE(fs::exists(kept));
                EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
                break;
            case LateSave::ChangedByAnotherUser:
            case LateSave::LockedByAnotherUser:
                EXPECT_EQ(decrypt(document()), c.share == LateSave::ChangedByAnotherUser ? otherEdit : kMark);
                EXPECT_EQ(decrypt(kept), kLateEdit);
                ASSERT_EQ(dialogs_.messages.size(), 1u);
                EXPECT_NE(dialogs_.messages.front().find("N:\\Docs\\report.txt.vrk"), std::string::npos)
                    << dialogs_.messages.front();
                break;
        }
    // Another user's lock is theirs; ours is gone.
    EXPECT_EQ(readBytes(share_ / "Locked.dat"),
              c.share == LateSave::LockedByAnotherUser ? "N:\\Docs\\report.txt\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Launcher, LateSaves, ::testing::ValuesIn(kLateSaves),
                         [](const auto& info) { return info.param.name; });

// A launcher killed (kill -9) at each recorded step of taking a late save back: the next start
// finishes it like any cycle cut short, once.
struct LateKill {
    std::string name;
    std::string step;
    bool changedMeanwhile = false;
};

void PrintTo(const LateKill& k, std::ostream* out) { *out << k.name; }

const LateKill kLateKills[] = {
    {"OnceLockedAgain", "editing", false},
    {"BeforeEncrypting", "encrypting", false},
    {"AfterTheCopyBack", "written", false},
    {"BeforeTheUnlock", "unlocking", false},
    {"OnceLockedAgainWithTheDocumentChanged", "editing", true},
};

class LateSaveKills : public HandOffEditor, public ::testing::WithParamInterface<LateKill> {};

TEST_P(LateSaveKills, TheNextStartTakesTheSaveBackOnce) {
    const LateKill& k = GetParam();
    encrypt(document(), kMark);
    startEditor(kInPlace);
    const fs::path errors = root() / "driver.err";
    const pid_t launcher =
        ::varkel::test::spawn({LAUNCHER_DRIVER, "N:\\Docs\\report.txt", "--late-save", "--kill-at", k.step}, errors);
    ASSERT_TRUE(waitFor([&] { return readBytes(errors).find("cycle ended") != std::string::npos; }))
        << readBytes(errors);
    ASSERT_EQ(decrypt(document()), kMark);
    const std::string otherEdit = "another user's edit";
    if (k.changedMeanwhile) encryptOnly(document(), otherEdit);
    writeBytes(root() / "save", "");
    ASSERT_EQ(waitForExit(launcher), -SIGKILL) << readBytes(errors);
    ASSERT_TRUE(fs::exists(work() / kCycleRecordFile));

    for (const bool first : {true, false}) {
        auto form = start();
        if (first) {
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_EQ(dialogs_.messages[0].rfind("The launcher was ended while N:\\Docs\\report.txt was open.", 0), 0u)
                << dialogs_.messages[0];
        } else {
            EXPECT_EQ(dialogs_.messages.size(), 1u) << dialogs_.messages.back();  // nothing recovered twice
        }
        form->close();
    }
    const fs::path kept = share_ / "Docs" / "report.txt.vrk";
    EXPECT_EQ(decrypt(document()), k.changedMeanwhile ? otherEdit : kLateEdit);
    EXPECT_EQ(fs::exists(kept), k.changedMeanwhile);
    if (k.changedMeanwhile) {
        EXPECT_EQ(decrypt(kept), kLateEdit);
    }
    EXPECT_FALSE(fs::exists(share_ / "Docs" / "report.txt.vrknew"));
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    EXPECT_TRUE(leftInWorkingFolder().empty()) << leftInWorkingFolder().front();
    // Sealed as it is, or unsealed; never sealed with the digest of other bytes (unless another
    // user's launcher that does not seal changed it meanwhile, as here: its seal is then stale).
    if (const auto seal = shared::sealOfDocument("N:\\", kReport).seal; seal && !k.changedMeanwhile) {
        EXPECT_EQ(*seal, shared::SealKey(kKey).sealOf(kReport, kReport));
    }
}

INSTANTIATE_TEST_SUITE_P(Launcher, LateSaveKills, ::testing::ValuesIn(kLateKills),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varkel::user::test
