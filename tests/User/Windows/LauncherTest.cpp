/*
 * Tests of the launcher window's start-up, its lists and its menus, each run on the Launcher
 * fixture's scratch network folder N: with the recording dialogs and library. A test rewrites
 * network.dat, key.dat or apps.dat first when the case needs it, since start() builds the form and
 * the form reads them then. It drives the controls, found by object name, with QTest clicks and
 * key presses, and compares dialogs_.messages and calls_ with the expected texts and operation
 * names. onModal examines the help and about windows: it schedules its check before the code that
 * opens them runs and does not return until they close.
 */
#include "LauncherFixture.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

namespace varkel::user::test {
namespace {

using StartUp = Launcher;

// Builds "CommandN=caption" for each visible slot button from 1 to kSlotCount, in slot order, so
// gaps keep their numbers; every slot name must exist, as the result of findChild is used
// unchecked.
std::vector<std::string> visibleButtons(Form1& form) {
    std::vector<std::string> shown;
    for (int n = 1; n <= kSlotCount; ++n) {
        auto* button = form.findChild<QPushButton*>(QString("Command%1").arg(n));
        if (button->isVisible()) shown.push_back("Command" + std::to_string(n) + "=" + button->text().toStdString());
    }
    return shown;
}

// network.dat names the subfolder N:\Shared, so key.dat and apps.dat must sit there too. The
// network path gains a trailing backslash; dirPath has none. Each application line, whether it
// names a Windows path, a host path or a bare name, gets a button captioned with the text before
// its colon.
TEST_F(StartUp, ShowsOneButtonPerApplicationAndSetsUpTheKey) {
    writeBytes(work() / "network.dat", "N:\\Shared\r\n");
    fs::create_directories(share_ / "Shared");
    writeBytes(share_ / "Shared" / "key.dat", kKey + "\r\n");
    writeBytes(share_ / "Shared" / "apps.dat",
               "Edit:C:\\Program Files\\Editor\\edit.exe\r\nSpreadsheets:/usr/bin/calc\r\nView:viewer\r\n");
    auto form = start();
    EXPECT_EQ(form->windowTitle(), "Varkel Encryption Windows Interface");
    EXPECT_EQ(form->networkPath(), "N:\\Shared\\");
    EXPECT_EQ(visibleButtons(*form),
              (std::vector<std::string>{"Command1=Edit", "Command2=Spreadsheets", "Command3=View"}));
    // The fifteenth button is not an application slot and keeps its Clear caption.
    EXPECT_EQ(child<QPushButton>(*form, "Command15")->text(), "Clear");
    EXPECT_EQ(form->osFamily(), "WinNT");
    EXPECT_EQ(form->dirPath(), "N:\\Shared");
    EXPECT_EQ(child<QLabel>(*form, "Label1")->text(), "N:\\Shared\\");
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isVisible());
    EXPECT_EQ(child<QLineEdit>(*form, "Text1")->text(), "");
    // Start-up calls the library only once, to set up the key from key.dat, and that call leaves
    // k1.bin in the working folder.
    EXPECT_EQ(calls_, std::vector<std::string>{"VrkGenBinaryKeys"});
    EXPECT_TRUE(fs::exists(work() / "k1.bin"));

    QStringList menus;
    for (QAction* a : form->menuBar()->actions()) {
        menus << a->objectName() + "=" + a->text();
        for (QAction* item : a->menu()->actions()) menus << item->objectName() + "=" + item->text();
    }
    // Menu titles carry empty object names, and hlpdiv's text is empty.
    EXPECT_EQ(menus.join(" "), "=&File fleext=E&xit =&Help hlpabt=&About hlpdiv= hlpus=&Using Varkel Interface");

    // Pressing a button at once: "N:\Shared\" holds no ".".
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kNoExtensionMessage});
}

// Sixteen lines, the second without a colon. That line's slot, Command2, stays hidden, so App3
// keeps Command3. App15 and App16 fall past Command14. That leaves 16 - 1 - 2 = 13 buttons.
TEST_F(StartUp, ListLinesWithoutColonAndPastTheFourteenthGetNoButton) {
    std::string apps;
    for (int k = 1; k <= 16; ++k)
        apps += (k == 2 ? std::string("no colon here") : "App" + std::to_string(k) + ":prog") + "\r\n";
    writeBytes(share_ / "apps.dat", apps);
    auto form = start();
    const auto shown = visibleButtons(*form);
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown.front(), "Command1=App1");
    EXPECT_EQ(shown[1], "Command3=App3");
    EXPECT_EQ(shown.back(), "Command14=App14");
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    // Sorting makes two listings comparable, since directory_iterator gives no fixed order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string kNoApplications =
    "No applications have been defined for the network folder N:\\ yet, so the launcher has no button to offer.  "
    "The System Administrator defines them in the console with \"Define Applications...\" and saves them.";
const std::string kNoKey =
    "No key has been set for the network folder N:\\ yet, so no document can be opened.  The System Administrator "
    "generates keys in the console with \"Generate Keys...\" and makes one of them the current key with \"Set Key\".";
const std::string kAgain = "Start the launcher again once this is done.";

// A launcher started on a network folder that is not ready for it says in one message what is
// missing and who sets it up, then ends as its window comes up, having set no key up (no key
// files in its working folder) and touched nothing on the share. A failure the start-up met
// keeps its run-time error text, and the explanation follows it.
TEST_F(StartUp, AFirstStartOnAFolderNotReadySaysWhatIsMissingAndLeavesNothingBehind) {
    // A failure the start-up met is quoted as a run-time error: the N: path, then the host's error
    // text in parentheses.
    const std::string appsMissing =
        "Run-time error '53':\n\nFile not found\n\nN:\\apps.dat (No such file or directory)\n\n";
    const std::string keyMissing =
        "Run-time error '53':\n\nFile not found\n\nN:\\key.dat (No such file or directory)\n\n";
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string message;
    } cases[] = {
        {"no application list", [&] { fs::remove(share_ / "apps.dat"); },
         appsMissing + kNoApplications + "\n\n" + kAgain},
        {"an empty application list", [&] { writeBytes(share_ / "apps.dat", ""); },
         "Run-time error '62':\n\nInput past end of file\n\nN:\\apps.dat\n\n" + kNoApplications + "\n\n" + kAgain},
        {"a list that defines no application", [&] { writeBytes(share_ / "apps.dat", "no colon\r\n"); },
         kNoApplications + "\n\n" + kAgain},
        {"no key", [&] { fs::remove(share_ / "key.dat"); }, keyMissing + kNoKey + "\n\n" + kAgain},
        {"an empty key", [&] { writeBytes(share_ / "key.dat", "\r\n"); }, kNoKey + "\n\n" + kAgain},
        {"a new network folder: neither",
         [&] {
             fs::remove(share_ / "apps.dat");
             fs::remove(share_ / "key.dat");
         },
         appsMissing + kNoApplications + "\n\n" + kNoKey + "\n\n" + kAgain},
        {"a network folder that cannot be reached", [&] { writeBytes(work() / "network.dat", "Q:\\\r\n"); },
         "Run-time error '76':\n\nPath not found\n\nQ:\\\n\nThe launcher cannot reach the network folder Q:\\ "
         "from this desktop.  The shared folder must be mounted here and mapped as the drive that network.dat names "
         "(in /etc/varkel/drives, or ~/.config/varkel/drives); the System Administrator sets this up."},
    };
    // The fixture's files are read once here and written back at the top of every pass, so a file
    // that one case removes or empties is restored before the next case runs.
    const std::string network = readBytes(work() / "network.dat");
    const std::string apps = readBytes(share_ / "apps.dat");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(work() / "network.dat", network);
        writeBytes(share_ / "key.dat", kKey + "\r\n");
        writeBytes(share_ / "apps.dat", apps);
        c.prepare();
        // The listings are taken after prepare, so the comparison below sees only what the
        // launcher itself adds or removes.
        const std::vector<std::string> working = namesIn(work()), shared = namesIn(share_);
        dialogs_.messages.clear();
        calls_.clear();
        auto form = start();
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{c.message});
        // The form hides only once events run after start() has returned, so QTRY_VERIFY keeps
        // processing events until it does.
        QTRY_VERIFY(!form->isVisible());
        // The form is destroyed before calls_ is checked, so a call made while it is torn down
        // would also be caught. The exit test shows that a normal close calls VrkShutDown, which
        // must not happen here.
        form.reset();
        EXPECT_TRUE(calls_.empty()) << "the library was called";
        EXPECT_EQ(namesIn(work()), working);
        EXPECT_EQ(namesIn(share_), shared);
    }
}

// The expected message embeds the working folder's Windows path, so it is built per run.
TEST_F(StartUp, WithoutANetworkPathItSaysSoAndWhoSetsItUpAndEndsWithoutTheLibrary) {
    const std::string message =
        "The Application cannot execute.  Please consult with the System Administrator about this problem.\n\n"
        "This launcher does not know the network folder: its working folder " +
        platform::windowsPath(work()) +
        " holds no network.dat naming it.  The System Administrator names the network folder (for example N:\\) in "
        "/etc/varkel/network.dat, which a launcher started from the desktop menu takes at its next start, or in "
        "network.dat in the launcher's working folder.";
    // The first pass has no network.dat at all; the second has an empty one, which must end up the
    // same way.
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty network.dat" : "no network.dat");
        if (empty)
            writeBytes(work() / "network.dat", "");
        else
            fs::remove(work() / "network.dat");
        dialogs_.messages.clear();
        auto form = start();
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{message});
        // Even the empty file that was written is gone afterwards, and the working folder is left
        // entirely empty.
        EXPECT_FALSE(fs::exists(work() / "network.dat"));
        QTRY_VERIFY(!form->isVisible());
        EXPECT_TRUE(calls_.empty());
        EXPECT_TRUE(namesIn(work()).empty());
    }
}

// The lists open on the network folder; until a file is picked the document path follows the
// folder they show, with the name typed; a picked file stays the document wherever they go.
TEST_F(StartUp, TheListsOpenOnTheNetworkFolderAndThePathFollowsThemUntilAFileIsPicked) {
    writeBytes(share_ / "top.doc", "x");
    fs::create_directories(share_ / "Docs");
    writeBytes(share_ / "Docs" / "a.doc", "x");
    auto form = start();
    auto* label = child<QLabel>(*form, "Label1");
    auto* dirs = child<QListWidget>(*form, "Dir1");
    EXPECT_EQ(child<QComboBox>(*form, "Drive1")->currentText(), "N:");
    EXPECT_EQ(form->dirPath(), "N:\\");
    EXPECT_EQ(label->text(), "N:\\");
    EXPECT_TRUE(child<QListWidget>(*form, "File1")->findItems("top.doc", Qt::MatchExactly).size() == 1);
    clickItem(dirs, "Docs");
    EXPECT_EQ(label->text(), "N:\\Docs\\");
    QTest::keyClicks(child<QLineEdit>(*form, "Text1"), "memo.txt");
    EXPECT_EQ(label->text(), "N:\\Docs\\memo.txt");
    // Clicking the root entry carries the typed name along, so the label becomes N:\memo.txt.
    clickItem(dirs, "N:\\");  // the new document goes where the lists are
    EXPECT_EQ(label->text(), "N:\\memo.txt");
    EXPECT_TRUE(child<QCheckBox>(*form, "chkNew")->isChecked());
    // Once a file is picked, moving to another folder no longer changes the label, and the
    // new-document box clears.
    clickItem(child<QListWidget>(*form, "File1"), "top.doc");
    clickItem(dirs, "Docs");
    EXPECT_EQ(label->text(), "N:\\top.doc");
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isChecked());
}

// Each pass uses a fresh form. calls_ is cleared after start() so that the start-up key generation
// is not counted.
TEST_F(StartUp, ExitAndClosingEachShutTheLibraryDownOnce) {
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "E&xit" : "closing");
        auto form = start();
        calls_.clear();
        if (menu)
            child<QAction>(*form, "fleext")->trigger();
        else
            form->close();
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(calls_, std::vector<std::string>{"VrkShutDown"});
        // Shutting down removes the k1.bin that start-up created.
        EXPECT_FALSE(fs::exists(work() / "k1.bin"));
        form.reset();
        // Destroying the already closed form adds no second shut-down call.
        EXPECT_EQ(calls_.size(), 1u);
    }
}

TEST_F(StartUp, ANewNameIsPathAndMarkUntilAFileIsPicked) {
    encrypt(share_ / "Docs" / "a.doc", kMark);
    writeBytes(share_ / "top.doc", "x");
    auto form = start();
    auto* drive = child<QComboBox>(*form, "Drive1");
    drive->setCurrentIndex(drive->findText("N:"));
    EXPECT_EQ(form->dirPath(), "N:\\");
    clickItem(child<QListWidget>(*form, "Dir1"), "Docs");
    auto* text = child<QLineEdit>(*form, "Text1");
    auto* label = child<QLabel>(*form, "Label1");
    QTest::keyClicks(text, "x.txt");
    // Clearing the typed name returns the label to the folder with its trailing backslash, yet
    // chkNew stays checked.
    text->clear();
    EXPECT_EQ(label->text(), "N:\\Docs\\");
    EXPECT_TRUE(child<QCheckBox>(*form, "chkNew")->isChecked());
    QTest::keyClicks(text, "x.txt");
    clickItem(child<QListWidget>(*form, "File1"), "a.doc");
    EXPECT_EQ(label->text(), "N:\\Docs\\a.doc");
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isChecked());
    // Picking a file empties the typed name.
    EXPECT_EQ(text->text(), "");
    clickItem(child<QListWidget>(*form, "Dir1"), "N:\\");  // another folder leaves the path alone
    EXPECT_EQ(label->text(), "N:\\Docs\\a.doc");
    // At a drive root the separator is not doubled.
    clickItem(child<QListWidget>(*form, "File1"), "top.doc");
    EXPECT_EQ(label->text(), "N:\\top.doc");
}

TEST_F(StartUp, TheFolderListShowsTheFoldersAboveAndADriveThatCannotBeReadIsIgnored) {
    fs::create_directories(share_ / "Docs" / "Old");
    // Q: is mapped to a folder that is never created, so it cannot be read.
    mapDrives("N: " + share_.string() + "\nQ: " + (root() / "unplugged").string() + "\n");
    auto form = start();
    auto* drive = child<QComboBox>(*form, "Drive1");
    drive->setCurrentIndex(drive->findText("N:"));
    clickItem(child<QListWidget>(*form, "Dir1"), "Docs");
    clickItem(child<QListWidget>(*form, "Dir1"), "Old");
    EXPECT_EQ(form->dirPath(), "N:\\Docs\\Old");
    const auto folderList = [&] {
        std::vector<std::string> shown;
        auto* dirs = child<QListWidget>(*form, "Dir1");
        for (int i = 0; i < dirs->count(); ++i) shown.push_back(dirs->item(i)->text().toStdString());
        return shown;
    };
    // The list holds the path from the root down to the current folder, each level indented two
    // more spaces; clickItem trims the text, so "Docs" matches "  Docs".
    EXPECT_EQ(folderList(), (std::vector<std::string>{"N:\\", "  Docs", "    Old"}));
    drive->setCurrentIndex(drive->findText("Q:"));
    // Choosing the unreadable drive puts the combo back to N: and leaves the folder and its list
    // as they were.
    EXPECT_EQ(drive->currentText(), "N:");
    EXPECT_EQ(form->dirPath(), "N:\\Docs\\Old");
    EXPECT_EQ(folderList(), (std::vector<std::string>{"N:\\", "  Docs", "    Old"}));
    clickItem(child<QListWidget>(*form, "Dir1"), "Docs");
    // After climbing to Docs the same three entries show, with Old now listed as Docs's subfolder.
    EXPECT_EQ(folderList(), (std::vector<std::string>{"N:\\", "  Docs", "    Old"}));
    EXPECT_EQ(form->dirPath(), "N:\\Docs");
}

// Runs `check` on the modal window that `open` shows, then presses its Done button.
void onModal(const std::function<void()>& open, const std::function<void(QDialog&)>& check) {
    bool seen = false;
    // Waits for the dialog to become the active modal window: under load it may not be yet
    // when the event loop first runs.
    std::function<void(int)> attempt = [&](int left) {
        // The modal window may not be active yet, so a null result schedules another try 10 ms
        // later, up to 500 times (about five seconds).
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr && left > 0) {
            // left is captured by value because this lambda outlives the call that schedules it;
            // seen and attempt stay valid because open() has not returned yet.
            QTimer::singleShot(10, [&, left] { attempt(left - 1); });
            return;
        }
        ASSERT_NE(dialog, nullptr);
        check(*dialog);
        seen = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    };
    // The first try must be queued before open() runs, because open() does not return until the
    // window is closed and the try has to run in the meantime.
    QTimer::singleShot(0, [&] { attempt(500); });
    open();
    EXPECT_TRUE(seen);
}

TEST_F(StartUp, TheUserGuideIsShownLineByLineEachTime) {
    std::string guide;
    // Forty lines with the seventh empty; the list must keep all 40, the blank one included at
    // index 6.
    for (int i = 1; i <= 40; ++i) guide += (i == 7 ? std::string() : "line " + std::to_string(i)) + "\r\n";
    writeBytes(work() / "userhelp.txt", guide);
    auto form = start();
    // Opening the guide twice shows it can be shown again after its window has been closed.
    for (int time = 0; time < 2; ++time) {
        onModal([&] { child<QAction>(*form, "hlpus")->trigger(); },
                [](QDialog& help) {
                    EXPECT_EQ(help.windowTitle(), "Using Varkel Interface");
                    auto* list = help.findChild<QListWidget*>("List1");
                    ASSERT_EQ(list->count(), 40);
                    EXPECT_EQ(list->item(0)->text(), "line 1");
                    EXPECT_EQ(list->item(6)->text(), "");
                    EXPECT_EQ(list->item(39)->text(), "line 40");
                });
    }
    EXPECT_TRUE(dialogs_.messages.empty());
    // Without the file the guide is not shown; the failure goes to dialogs_.messages, so no
    // onModal is needed.
    fs::remove(work() / "userhelp.txt");
    child<QAction>(*form, "hlpus")->trigger();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("File not found"), std::string::npos);
    EXPECT_TRUE(form->isVisible());  // a missing guide does not end the program
}

TEST_F(StartUp, TheAboutBoxNamesTheProgram) {
    auto form = start();
    onModal([&] { child<QAction>(*form, "hlpabt")->trigger(); },
            [](QDialog& about) {
                EXPECT_EQ(about.windowTitle(), "About Varkel Encryption Windows Interface");
                EXPECT_EQ(about.findChild<QLabel*>("Label1")->text(), "Varkel Encryption Windows Interface v1.0");
            });
}

}  // namespace
}  // namespace varkel::user::test
