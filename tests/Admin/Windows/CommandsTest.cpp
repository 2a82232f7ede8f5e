// The main window's commands that go through its pickers and modal windows: which picker each
// opens, what the window shows while and after a command works, and the failures, transfers and
// closings that end the console.
#include "DefineWindow.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "PickerDriver.h"
#include "VbError.h"
#include "WindowFixture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// Fixture that adds the "New" and "Docs" folders under the share for the tests to fill with
// documents. Its helpers read a list's rows, click a named button, and run a command inside a real
// event loop, so the tests can check both the fake pickers and dialogs and the window's own
// widgets.
class CommandsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The tests name these folders N:\New and N:\Docs, so they must exist before a queued
        // picker result points at them.
        fs::create_directories(share / "New");
        fs::create_directories(share / "Docs");
    }
    // Returns the rows of the named QListWidget in display order, each passed through entryOf. The
    // name must match an existing list, because the result of findChild is used without a check.
    QStringList items(MainWindow& w, const char* list) {
        QStringList all;
        auto* l = w.findChild<QListWidget*>(list);
        for (int i = 0; i < l->count(); ++i) all << entryOf(l->item(i));
        return all;
    }
    // QAbstractButton::click emits its signal at once, so the command, with every fake picker and
    // dialog it consults, has finished by the time this returns.
    static void click(QWidget& w, const char* button) { w.findChild<QPushButton*>(button)->click(); }
    // Runs `command` inside the program's event loop; true when the command ended the program
    // (the loop returned), false when the loop had to be stopped from outside.
    static bool endsTheProgram(std::function<void()> command) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // After five seconds the watchdog ends the loop with code 1, so a command that never ends
        // the program makes the test fail instead of hanging.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        watchdog.start(5000);
        // A zero-delay single shot queues the command until exec's loop is running, so any quit
        // the command causes reaches the loop that exec started.
        QTimer::singleShot(0, std::move(command));
        // exec returns the code passed to exit, so 1 means the watchdog stopped the loop.
        return QApplication::exec() == 0;
    }
};

TEST_F(CommandsTest, EncryptNewFolderShowsItsProgressAndStopsTheRefreshMeanwhile) {
    // Current Files already lists N:\NEW\b.DOC in other letter case. The expected messages treat
    // it as b.doc and leave it out, so the match with the folder's documents ignores case.
    networkFolder("271828182845\r\n", "N:\\NEW\\b.DOC\r\n");
    for (const char* name : {"a.doc", "b.doc", "c d.doc"}) writeBytes(share / "New" / name, name);
    MainWindow w(context);
    w.show();
    QStringList progress;
    bool refreshOffWhileEncrypting = true;
    // onCall runs at each library call. Sampling at each encryption call checks the label, refresh
    // timer, progress bar and wait cursor while the work is under way, not only once it is over.
    library.onCall = [&](const std::string& op) {
        if (op != "VrkBinaryFileEnc") return;
        progress << w.findChild<QLabel*>("Label2")->text();
        // The &= keeps the flag false once any encryption call has seen Timer2 running.
        refreshOffWhileEncrypting &= !w.findChild<QTimer*>("Timer2")->isActive();
        EXPECT_TRUE(w.findChild<QProgressBar*>("ProgressBar1")->isVisible());
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    };
    // The fake picker and question queues are used in order, one entry per use. Here the folder is
    // N:\New and the one confirm question is answered Yes.
    pickers.folders = {"N:\\New"};
    dialogs.answers = {true};
    click(w, "Command9");

    EXPECT_EQ(pickers.folderCaptions, std::vector<std::string>{"Select Folder to Encrypt"});
    EXPECT_EQ(dialogs.questions,
              QStringList{
                  "Encrypt Confirm: All the files in N:\\New\\ will be encrypted.  Are you sure you want to do this?"});
    // Two progress lines for three documents: b.doc is skipped, and each line carries the same
    // left-out note.
    EXPECT_EQ(progress, (QStringList{"Encrypting a.doc (left out: 1 file already in Current Files)",
                                     "Encrypting c d.doc (left out: 1 file already in Current Files)"}));
    EXPECT_EQ(dialogs.messages, QStringList{"2 files in N:\\New\\ were encrypted and added to Current Files.  "
                                            "Left out: 1 file already in Current Files."});
    EXPECT_TRUE(refreshOffWhileEncrypting);
    // 3 = b.doc already listed + a.doc + c d.doc newly encrypted.
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame3")->title(), "Current Files (3)");
    // After the command the refresh runs again and the progress widgets and wait cursor are gone.
    EXPECT_TRUE(w.findChild<QTimer*>("Timer2")->isActive());
    EXPECT_TRUE(w.findChild<QLabel*>("Label2")->isHidden());
    EXPECT_TRUE(w.findChild<QProgressBar*>("ProgressBar1")->isHidden());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandsTest, EncryptNewFolderCancelledOrAnsweredNoKeepsTheRefresh) {
    networkFolder("271828182845\r\n");
    writeBytes(share / "New" / "a.doc", "plain");
    MainWindow w(context);
    library.calls.clear();
    // An empty entry is a cancelled picker. The first click uses it; the second click gets N:\New
    // and then the single No answer.
    pickers.folders = {"", "N:\\New"};
    dialogs.answers = {false};
    click(w, "Command9");  // Cancel: no question
    EXPECT_TRUE(dialogs.questions.isEmpty());
    click(w, "Command9");
    EXPECT_EQ(dialogs.questions.size(), 1);
    // Calls were cleared after the window was built, so only the two commands could have made any;
    // neither Cancel nor No reaches the library.
    EXPECT_TRUE(library.calls.empty());
    EXPECT_TRUE(w.findChild<QTimer*>("Timer2")->isActive());
}

// A document the library fails on (here a full working disk) is named at the end and left as it
// was; the others are encrypted, and the console goes on with its key material in place.
TEST_F(CommandsTest, ADocumentTheLibraryFailsIsNamedAndTheOthersGoOn) {
    networkFolder("271828182845\r\n");
    for (const char* name : {"a.doc", "b.doc", "c.doc"}) writeBytes(share / "New" / name, name);
    MainWindow w(context);
    library.calls.clear();
    // callsOf already counts the call being made, so a size of 2 picks the second encryption,
    // b.doc's.
    library.fails = [&](const std::string& op, const std::string&) {  // b.doc, the second
        return op == "VrkBinaryFileEnc" && library.callsOf(op).size() == 2;
    };
    pickers.folders = {"N:\\New"};
    dialogs.answers = {true};
    w.Command9_Click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("2 files in N:\\New\\ were encrypted and added to Current Files."))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains("1 file could not be encrypted and was left as it was:"));
    EXPECT_TRUE(dialogs.messages[0].contains("N:\\New\\b.doc (Disk full"));
    // Only the two documents that were encrypted reach Current Files, in folder order.
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\New\\a.doc\r\nN:\\New\\c.doc\r\n");
    EXPECT_EQ(readBytes(share / "New" / "b.doc"), "b.doc");
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");  // b.doc is unlocked again
    // No shut-down: a single failed document is reported, not fatal.
    EXPECT_TRUE(library.callsOf("VrkShutDown").empty());
    EXPECT_TRUE(w.findChild<QTimer*>("Timer2")->isActive());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandsTest, ClosingWhileEncryptingWaitsForTheEnd) {
    networkFolder("271828182845\r\n");
    for (const char* name : {"a.doc", "b.doc"}) writeBytes(share / "New" / name, name);
    MainWindow w(context);
    w.show();
    library.calls.clear();
    library.onCall = [&](const std::string& op) {
        // close() is asked for during the first encryption call. The expected calls show the
        // second document and the journal wipe still run before the shut-down.
        if (op == "VrkBinaryFileEnc" && library.callsOf(op).size() == 1) w.close();
    };
    pickers.folders = {"N:\\New"};
    dialogs.answers = {true};
    click(w, "Command9");
    // The key set-up, both documents and the wipe of the journal come before the shut-down.
    EXPECT_EQ(library.operations(), (std::vector<std::string>{"VrkGenBinaryKeys", "VrkBinaryFileEnc",
                                                              "VrkBinaryFileEnc", "VrkKillFile", "VrkShutDown"}));
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\New\\a.doc\r\nN:\\New\\b.doc\r\n");
    EXPECT_FALSE(w.isVisible());
}

// Every picker of the console opens on the network folder, where the documents are, and not on
// C:\ (the machine's root); with no network folder known, "Select..." opens on the share's drive.
TEST_F(CommandsTest, EveryPickerOpensOnTheNetworkFolder) {
    fs::create_directories(share / "Data");
    // network.dat in the working folder names N:\Data, where key.dat gives the console a key, so
    // every command below is enabled.
    writeBytes(work() / "network.dat", "N:\\Data\r\n");
    writeBytes(share / "Data" / "key.dat", "123456789\r\n");
    MainWindow w(context);
    // Each row pairs a picker's name, used as a trace, with the action that opens it. The Define
    // Applications row builds its own DefineWindow and uses that window's first button.
    const struct {
        const char* name;
        std::function<void()> open;
    } pickersOf[] = {
        {"Add... (Locked Files)", [&] { click(w, "Command1"); }},
        {"Select... (Network Path)", [&] { click(w, "Command3"); }},
        {"Encrypt New Folder...", [&] { click(w, "Command9"); }},
        {"Transfer Files", [&] { click(w, "Command12"); }},
        {"Restore Files", [&] { click(w, "Command10"); }},
        {"Browse... (Define Applications)",
         [&] {
             DefineWindow define(context);
             click(define, "Command1");
         }},
    };
    for (const auto& picker : pickersOf) {
        SCOPED_TRACE(picker.name);
        // A cancel is queued for both kinds of picker, so whichever one the command opens returns
        // at once and the command stops there.
        pickers.starts.clear();
        pickers.folders = {""};  // each is cancelled
        pickers.files = {""};
        picker.open();
        // Exactly one picker is opened per command, and it starts on the network folder with its
        // trailing backslash.
        EXPECT_EQ(pickers.starts, std::vector<std::string>{"N:\\Data\\"});
    }
    // Cancelling any of these pickers must not bring up a message.
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();

    fs::remove(work() / "network.dat");
    // Form_Load is called again so the same window rereads its settings without network.dat.
    w.Form_Load();
    pickers.starts.clear();
    pickers.folders = {""};
    click(w, "Command3");
    EXPECT_EQ(pickers.starts, std::vector<std::string>{"N:\\"});
}

// The real pickers and message boxes, with Return pressed in each window that comes up until
// the command ends: the picker opens on the network folder, and whatever the administrator
// moved it to, Return never encrypts anything.
TEST_F(CommandsTest, ReturnAtEveryStepOfEncryptNewFolderChangesNothing) {
    networkFolder("271828182845\r\n");
    writeBytes(share / "top.doc", "top");
    writeBytes(share / "New" / "a.doc", "a");
    shared::Dialogs realDialogs;
    Pickers realPickers;
    // Real dialogs and pickers around the fake library, so Return goes through the real modal
    // windows while the library still records every call.
    ConsoleContext real{library, realDialogs, realPickers, {}};
    MainWindow w(real);
    w.show();
    // The message expected once the administrator moves the picker to drive C:, outside N:\.
    const QString outside =
        "C:\\ is not inside the network folder N:\\.  Only folders inside the network folder can be encrypted: "
        "documents outside it cannot be opened through the launchers.  Nothing has been encrypted.";
    // Each case gives what is done in the picker before Return, and the titles and texts of the
    // windows expected in the order they come up.
    const struct {
        const char* name;
        std::function<void(Picker&)> first;  // what the administrator does in the picker before Return
        QStringList shown;
    } cases[] = {
        {"Return at once",
         [](Picker&) {},
         {"Select Folder to Encrypt on N:\\",
          "Encrypt Confirm: All the files in N:\\ will be encrypted.  Are you sure you want to do this?"}},
        {"drive C: chosen",
         [](Picker& p) { p.drive("C:"); },
         {"Select Folder to Encrypt on C:\\", QApplication::applicationName() + ": " + outside}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        int presses = 0;
        // Every 20 ms the presser acts on whichever modal window is active, so it reaches the
        // picker and each message box that click opens in turn.
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            // presses counts every Return of one case, and a case expects two. More than ten means
            // a window stays open on Return: the failure is recorded and the window closed so
            // click can return.
            if (++presses > 10) {  // Return does not close it
                ADD_FAILURE() << modal->windowTitle().toStdString();
                modal->close();
                return;
            }
            // The picker is recognised by its object name frmPath and wrapped in Picker so the
            // case can act on it and read the folder it shows.
            if (modal->objectName() == "frmPath") {
                Picker picker{modal};
                c.first(picker);
                shown << modal->windowTitle() + " on " + picker.label();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown << modal->windowTitle() + ": " + box->text();
            }
            // Return goes to the focused widget, as a key press would, or to the window when
            // nothing inside it has focus.
            QTest::keyClick(modal->focusWidget() != nullptr ? modal->focusWidget() : modal, Qt::Key_Return);
        });
        presser.start(20);
        // click blocks inside the modal windows' own loops while the presser drives them.
        click(w, "Command9");
        presser.stop();
        EXPECT_EQ(shown.join("\n").toStdString(), c.shown.join("\n").toStdString());
    }
    // After both cases nothing was encrypted, both documents are as written, and neither Files.dat
    // nor Locked.dat was created.
    EXPECT_TRUE(library.callsOf("VrkBinaryFileEnc").empty());
    EXPECT_EQ(readBytes(share / "top.doc"), "top");
    EXPECT_EQ(readBytes(share / "New" / "a.doc"), "a");
    EXPECT_FALSE(fs::exists(share / "Files.dat"));
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));
}

// Every question that changes documents or keys has No as its default button.
TEST_F(CommandsTest, EveryQuestionThatChangesSomethingDefaultsToNo) {
    // Current Files lists a document under the key in force, and Keys.dat knows another key, so
    // both commands reach a question.
    networkFolder("271828182845\r\n", "N:\\Docs\\a.doc\r\n");
    writeBytes(share / "New" / "b.doc", "b");
    writeBytes(work() / "Keys.dat", "123456789\r\n");
    MainWindow w(context);
    pickers.folders = {"N:\\New"};
    // One No for each of the two questions.
    dialogs.answers = {false, false};
    click(w, "Command9");  // Encrypt Confirm
    // A new key with a listed document under the current one is what makes Set Key ask.
    w.findChild<QLineEdit*>("Text2")->setText("123456789");
    click(w, "Command6");  // Set Key with a document under the key in force
    ASSERT_EQ(dialogs.questions.size(), 2);
    EXPECT_TRUE(dialogs.questions[0].startsWith("Encrypt Confirm: "));
    EXPECT_TRUE(dialogs.questions[1].startsWith("Set Key: "));
    // The fake records the default button of each question, in order.
    EXPECT_EQ(dialogs.defaults, std::vector<shared::Prompts::Default>(2, shared::Prompts::Default::No));
    // Answering No to both leaves the key and the document untouched.
    EXPECT_EQ(readBytes(share / "key.dat"), "271828182845\r\n");
    EXPECT_EQ(readBytes(share / "New" / "b.doc"), "b");
}

TEST_F(CommandsTest, SelectNetworkPathWritesNetworkDatAndLoadsAgain) {
    writeBytes(share / "New" / "key.dat", "123456789\r\n");
    MainWindow w(context);
    ASSERT_EQ(dialogs.messages.size(), 1);  // no network path yet
    pickers.folders = {"N:\\New"};
    click(w, "Command3");
    EXPECT_EQ(pickers.folderCaptions, std::vector<std::string>{"Select Folder for Network Path"});
    // network.dat holds the folder without its trailing backslash, NetworkPath with it, and Text1
    // without it.
    EXPECT_EQ(readBytes(work() / "network.dat"), "N:\\New\r\n");
    EXPECT_EQ(context.NetworkPath.path(), "N:\\New\\");
    EXPECT_EQ(w.findChild<QLineEdit*>("Text1")->text(), "N:\\New");
    // Loading again set up the key read from N:\New\key.dat.
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"123456789"});
    EXPECT_TRUE(w.findChild<QPushButton*>("Command9")->isEnabled());
}

TEST_F(CommandsTest, AddLocksThePickedFileAndCancelLocksNothing) {
    networkFolder("123456789\r\n", "", "N:\\x.doc\r\n");
    writeBytes(share / "Docs" / "t.doc", "x");
    MainWindow w(context);
    pickers.files = {"N:\\Docs\\t.doc", ""};
    click(w, "Command1");
    // The picked file is added after the one already locked, in the file and in List1 alike.
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\x.doc\r\nN:\\Docs\\t.doc\r\n");
    EXPECT_EQ(items(w, "List1"), (QStringList{"N:\\x.doc", "N:\\Docs\\t.doc"}));
    click(w, "Command1");  // Cancel
    // The picker is opened in its Lock role for both clicks, including the cancelled one.
    EXPECT_EQ(pickers.fileRoles, (std::vector<Pickers::FileRole>{Pickers::FileRole::Lock, Pickers::FileRole::Lock}));
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\x.doc\r\nN:\\Docs\\t.doc\r\n");
}

TEST_F(CommandsTest, TransferEndsTheConsoleAfterItsMessageAndTheShutDown) {
    networkFolder("271828182845\r\n", "N:\\Docs\\a.doc\r\n");
    writeBytes(share / "apps.dat", "Writer:C:\\usr\\bin\\writer\r\n");
    writeBytes(work() / "Keys.dat", "271828182845\r\n");
    // N: maps to the share and D: to root/d, so the picked D:\Out resolves to a real folder.
    mapDrives("N: " + share.string() + "\nD: " + (root() / "d").string() + "\n");
    fs::create_directories(root() / "d" / "Out");
    MainWindow w(context);
    w.show();
    library.calls.clear();
    // Stays -1 unless VrkShutDown is called, so the check below also shows that the shut-down
    // happened.
    qsizetype messagesAtShutDown = -1;
    library.onCall = [&](const std::string& op) {
        if (op == "VrkShutDown") messagesAtShutDown = dialogs.messages.size();
    };
    pickers.folders = {"D:\\Out"};
    EXPECT_TRUE(endsTheProgram([&] { click(w, "Command12"); }));
    EXPECT_EQ(pickers.folderCaptions, std::vector<std::string>{"Select Folder to Transfer"});
    EXPECT_EQ(dialogs.messages,
              QStringList{"System Files have been transferred.  The Interface Administrator will now terminate."});
    EXPECT_EQ(library.callsOf("VrkShutDown"), std::vector<std::string>{""});
    EXPECT_EQ(messagesAtShutDown, 1);  // the message first, then the shut-down
    // The shut-down left no k1.bin in the working folder.
    EXPECT_FALSE(fs::exists(work() / "k1.bin"));
    EXPECT_FALSE(w.isVisible());
    // Both timers are stopped with the window gone, so nothing runs after the console ends.
    EXPECT_FALSE(w.findChild<QTimer*>("Timer1")->isActive());
    EXPECT_FALSE(w.findChild<QTimer*>("Timer2")->isActive());
}

TEST_F(CommandsTest, RestoreShowsTheRestoredSystem) {
    writeBytes(work() / "network.dat", "N:\\\r\n");
    mapDrives("N: " + share.string() + "\nD: " + (root() / "d").string() + "\n");
    const fs::path out = root() / "d" / "Out";
    fs::create_directories(out);
    writeBytes(out / "key.dat", "271828182845\r\n");
    writeBytes(out / "Files.dat", "N:\\Docs\\a.doc\r\nN:\\Docs\\b.doc\r\n");
    // Files.dat and keys.dat each hold two lines, which are the counts the lists show below.
    writeBytes(out / "keys.dat", "271828182845\r\n918273645546372819\r\n");
    MainWindow w(context);
    // The messages from loading without a key are dropped so only the restore's own are counted.
    dialogs.messages.clear();
    pickers.folders = {"D:\\Out"};
    click(w, "Command10");
    EXPECT_EQ(pickers.folderCaptions, std::vector<std::string>{"Select Folder to Restore from"});
    ASSERT_EQ(dialogs.messages.size(), 2);  // what was restored, and that the system is incomplete
    EXPECT_EQ(w.findChild<QLineEdit*>("Text1")->text(), "N:\\");
    EXPECT_EQ(w.findChild<QLineEdit*>("Text2")->text(), "271828182845");
    EXPECT_EQ(w.findChild<QListWidget*>("List2")->count(), 2);
    EXPECT_EQ(w.findChild<QListWidget*>("List3")->count(), 2);
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame3")->title(), "Current Files (2)");
    // Restoring, unlike transferring, keeps the console running.
    EXPECT_TRUE(library.callsOf("VrkShutDown").empty());
}

TEST_F(CommandsTest, HelpShowsEachTopicFromAnEmptyListAndPrintsIt) {
    networkFolder("123456789\r\n");
    for (const HelpTopic& topic : kHelpTopics)
        writeBytes(work() / topic.file, std::string(topic.file) + "\r\n\r\n  indented line\r\nlast\r\n");
    MainWindow w(context);
    for (const HelpTopic& topic : kHelpTopics) {
        SCOPED_TRACE(topic.file);
        // whenModal is set up before the trigger, since the help window blocks inside trigger
        // until the check closes it with Command1.
        whenModal([&](QWidget* help) {
            EXPECT_EQ(help->windowTitle(), "Using Varkel Interface");
            auto* list = help->findChild<QListWidget*>("List1");
            QStringList lines;
            for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
            EXPECT_EQ(lines, (QStringList{topic.file, "", "  indented line", "last"}));
            help->findChild<QPushButton*>("Command1")->click();
        });
        w.findChild<QAction*>(topic.menuName)->trigger();
    }

    // Two prints, then Command1 closes the window.
    whenModal([](QWidget* help) {
        help->findChild<QPushButton*>("Command2")->click();
        help->findChild<QPushButton*>("Command2")->click();
        help->findChild<QPushButton*>("Command1")->click();
    });
    w.findChild<QAction*>("hlpkey")->trigger();
    // Each print is recorded as its lines and a number; both prints are identical.
    ASSERT_EQ(dialogs.printed.size(), 2u);
    EXPECT_EQ(dialogs.printed[0], dialogs.printed[1]);
    EXPECT_EQ(dialogs.printed[0].first, (QStringList{"keym.txt", "", "  indented line", "last"}));
    EXPECT_EQ(dialogs.printed[0].second, 14);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(CommandsTest, AMissingOrEmptyHelpTextIsAFailureThatShutsTheLibraryDown) {
    // sec.txt exists but is empty, and netw.txt was never written, covering both failures.
    writeBytes(work() / "sec.txt", "");
    for (const char* file : {"netw.txt", "sec.txt"}) {
        HelpWindow help(context, file);
        EXPECT_THROW(help.Form_Load(), platform::VbError) << file;
    }
    networkFolder("123456789\r\n");
    MainWindow w(context);
    library.calls.clear();
    // Through the main window the same failure becomes fatal: the library is shut down once and
    // k1.bin is removed.
    EXPECT_THROW(w.showHelp("netw.txt"), FatalError);
    EXPECT_EQ(library.callsOf("VrkShutDown").size(), 1u);
    EXPECT_FALSE(fs::exists(work() / "k1.bin"));
}

TEST_F(CommandsTest, AboutShowsTheTitleLine) {
    MainWindow w(context);
    whenModal([](QWidget* about) {
        EXPECT_EQ(about->windowTitle(), "About Varkel Encryption Windows Interface");
        EXPECT_EQ(about->findChild<QLabel*>("Label1")->text(), "Varkel Encryption Windows Interface v2.0");
        about->findChild<QPushButton*>("Command1")->click();
    });
    // The About window is checked and closed by the whenModal callback while trigger waits.
    w.findChild<QAction*>("hlpabt")->trigger();
}

}  // namespace
}  // namespace varkel::admin::test
