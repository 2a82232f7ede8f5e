// The main window driven headless: what it shows after the start-up load, its controls and
// their states, the lists and their refresh, the key controls, and exit.
#include "MainWindow.h"
#include "SystemFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// The exact text the window reports at start-up when no network path is known; tests compare it
// whole against dialogs.messages, so it must match the window's wording character for character.
const QString kNoNetwork =
    "The Network Path must be defined before any other utilities can be performed.  Please define it at once.";
// Reported at start-up when no key is found; unlike a missing network path, it does not disable
// any control (see WithoutKeyTheListsStillShow).
const QString kNoKey =
    "No Key has been defined as yet.  Your users cannot use this system until keys have been generated and "
    "selected for use, or if this is the result of a transfer, the files are restored.";
// Everything that works on the network folder: Lock All, Unlock All, Transfer Files and Restore
// Files too, which would otherwise work on lists in the working folder.
const char* const kWorkControls[] = {"Text2",     "List1",     "List2",     "List3",    "Command1", "Command2",
                                     "Command4",  "Command5",  "Command6",  "Command8", "Command9", "Command11",
                                     "Command13", "Command14", "Command12", "Command10"};

// Helpers look controls up by object name, so every test also checks that the names the window
// gives its widgets stay as they are.
class MainWindowTest : public WindowFixture {
protected:
    // Finds a child of type T by object name; a miss records a non-fatal failure naming the
    // control and returns nullptr, so a caller that dereferences the result will crash the test.
    template <class T = QWidget>
    T* control(MainWindow& w, const char* name) {
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Collects entryOf for each item in list order: the stored entry, not the text shown, which
    // for a lock carries a holder suffix.
    QStringList items(MainWindow& w, const char* list) {
        QStringList all;
        auto* l = control<QListWidget>(w, list);
        for (int i = 0; i < l->count(); ++i) all << entryOf(l->item(i));
        return all;
    }
    void click(MainWindow& w, const char* button) { control<QPushButton>(w, button)->click(); }
    // Sets the selection of every item, clearing those not named, so an empty entries list clears
    // the whole selection.
    void select(MainWindow& w, const char* list, const QStringList& entries) {
        auto* l = control<QListWidget>(w, list);
        for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(entries.contains(entryOf(l->item(i))));
    }
    // The Current Files frame title carries the count of List2, e.g. three entries give "Current
    // Files (3)".
    QString filesCaption(MainWindow& w) { return control<QGroupBox>(w, "Frame3")->title(); }
};

// Checks, per control, the caption a person sees and the accessible name a screen reader reads.
TEST_F(MainWindowTest, EveryControlShowsItsCaptionAndHasANameAPersonRecognises) {
    MainWindow w(context);
    const struct {
        const char* object;
        const char* caption;     // a button's text or a frame's title; nullptr for a box or list
        const char* accessible;  // nullptr for a frame
    } controls[] = {
        {"Frame1", "Locked Files", nullptr},
        {"List1", nullptr, "Locked Files"},
        {"Command1", "Add...", "Add..."},
        {"Command2", "Delete", "Delete"},
        {"Command13", "Lock All", "Lock All"},
        {"Command14", "Unlock All", "Unlock All"},
        {"Frame2", "Network Path", nullptr},
        {"Text1", nullptr, "Network Path"},
        {"Command3", "Select...", "Select..."},
        {"List2", nullptr, "Current Files"},
        {"Command4", "Delete", "Delete"},
        {"Frame4", "Key Management", nullptr},
        {"Text2", nullptr, "Current Key"},
        {"List3", nullptr, "Key Management"},
        {"Command5", "Generate Keys...", "Generate Keys..."},
        {"Command6", "Set Key", "Set Key"},
        {"Command8", "Convert Encrypted Files to New Key...", "Convert Encrypted Files to New Key..."},
        {"Command9", "Encrypt New Folder...", "Encrypt New Folder..."},
        {"Frame5", "Applications", nullptr},
        {"Command11", "Define Applications...", "Define Applications..."},
        {"Frame6", "Security", nullptr},
        {"Command12", "Transfer Files", "Transfer Files"},
        {"Command10", "Restore Files", "Restore Files"},
    };
    // Each row is checked by the widget's type: a button's text, a group box's title; a line edit
    // or list has only its accessible name checked.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.object);
        QWidget* widget = control(w, c.object);
        // control has already recorded the miss; skipping avoids dereferencing nullptr.
        if (widget == nullptr) continue;
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), c.caption);
        }
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) {
            EXPECT_EQ(frame->title(), c.caption);
        }
        if (c.accessible != nullptr) {
            EXPECT_EQ(widget->accessibleName(), c.accessible);
        }
    }
    // Label1 is checked apart because a label is neither a button nor a frame, so the loop would
    // check nothing on it.
    EXPECT_EQ(control<QLabel>(w, "Label1")->text(), "Current Key");
}

TEST_F(MainWindowTest, WithoutNetworkPathOnlySelectWorksUntilOneIsChosen) {
    MainWindow w(context);
    // Exactly one message: the start-up load reports the missing path and nothing more.
    EXPECT_EQ(dialogs.messages, QStringList{kNoNetwork});
    for (const char* name : kWorkControls) EXPECT_FALSE(control(w, name)->isEnabled()) << name;
    EXPECT_TRUE(control(w, "Command3")->isEnabled());
    EXPECT_FALSE(context.NetworkPath.known());
    // The menus stay: help and exit need no network path.
    for (const char* menu : {"fleext", "hlpabt", "hlphow"}) EXPECT_TRUE(w.findChild<QAction*>(menu)->isEnabled());

    pickers.folders = {""};  // Cancel: still none
    click(w, "Command3");
    for (const char* name : kWorkControls) EXPECT_FALSE(control(w, name)->isEnabled()) << name;
    pickers.folders = {"N:\\"};
    click(w, "Command3");
    EXPECT_TRUE(context.NetworkPath.known());
    for (const char* name : kWorkControls) EXPECT_TRUE(control(w, name)->isEnabled()) << name;
}

// A missing key still reports kNoKey, but the files, locks and key lists load and every work
// control is enabled, since only the network path gates them.
TEST_F(MainWindowTest, WithoutKeyTheListsStillShow) {
    // Empty key text, three registered files and one lock, giving List2 three entries and List1
    // one, as checked below.
    networkFolder("", "N:\\a.doc\r\nN:\\b.doc\r\nN:\\c.doc\r\n", "N:\\b.doc\r\n");
    writeBytes(work() / "Keys.dat", "123456789\r\n987654321\r\n");
    MainWindow w(context);
    EXPECT_EQ(dialogs.messages, QStringList{kNoKey});
    EXPECT_EQ(control<QLineEdit>(w, "Text2")->text(), "");
    EXPECT_EQ(items(w, "List1"), QStringList{"N:\\b.doc"});
    EXPECT_EQ(items(w, "List2"), (QStringList{"N:\\a.doc", "N:\\b.doc", "N:\\c.doc"}));
    EXPECT_EQ(items(w, "List3"), (QStringList{"123456789", "987654321"}));
    EXPECT_EQ(filesCaption(w), "Current Files (3)");
    for (const char* name : kWorkControls) EXPECT_TRUE(control(w, name)->isEnabled()) << name;
}

TEST_F(MainWindowTest, StartUpShowsTheNetworkPathAsReadAndTheKey) {
    fs::create_directories(share / "Data");
    // network.dat holds the path without a trailing backslash; Text1 shows it as read while
    // NetworkPath stores "N:\Data\", and the key is read from key.dat inside that folder and
    // passed once to VrkGenBinaryKeys.
    writeBytes(work() / "network.dat", "N:\\Data\r\n");
    writeBytes(share / "Data" / "key.dat", "271828182845\r\n");
    MainWindow w(context);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    EXPECT_EQ(control<QLineEdit>(w, "Text1")->text(), "N:\\Data");
    EXPECT_EQ(context.NetworkPath.path(), "N:\\Data\\");
    EXPECT_EQ(control<QLineEdit>(w, "Text2")->text(), "271828182845");
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"271828182845"});
    // No Files.dat in the folder gives a count of 0.
    EXPECT_EQ(filesCaption(w), "Current Files (0)");
    EXPECT_EQ(w.windowTitle(), "Varkel Encryption Windows Interface Network Administration");
}

TEST_F(MainWindowTest, TimersRefreshBothListsEveryTenSeconds) {
    networkFolder("123456789\r\n", "N:\\a.doc\r\n");
    MainWindow w(context);
    for (const char* name : {"Timer1", "Timer2"}) {
        auto* timer = w.findChild<QTimer*>(name);
        ASSERT_NE(timer, nullptr);
        // Both timers run at 10000 ms and start with the window.
        EXPECT_EQ(timer->interval(), 10000);
        EXPECT_TRUE(timer->isActive());
    }
    writeBytes(share / "Files.dat", "N:\\a.doc\r\nN:\\b.doc\r\n");
    writeBytes(share / "Locked.dat", "N:\\a.doc\r\n");
    // Timer1 reloads only the locks (List1); Timer2 reloads the files (List2) and the frame count,
    // so each is called directly instead of waiting.
    w.Timer1_Timer();
    EXPECT_EQ(items(w, "List1"), QStringList{"N:\\a.doc"});
    EXPECT_EQ(items(w, "List2"), QStringList{"N:\\a.doc"});  // Timer2 has not run yet
    w.Timer2_Timer();
    EXPECT_EQ(items(w, "List2"), (QStringList{"N:\\a.doc", "N:\\b.doc"}));
    EXPECT_EQ(filesCaption(w), "Current Files (2)");
    // A missing Files.dat empties List2; an empty Locked.dat empties List1 and, as checked below,
    // the refresh removes that file.
    fs::remove(share / "Files.dat");
    writeBytes(share / "Locked.dat", "");
    w.Timer1_Timer();
    w.Timer2_Timer();
    EXPECT_TRUE(items(w, "List1").isEmpty());
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));
    EXPECT_EQ(filesCaption(w), "Current Files (0)");
}

// A refresh of a long list replaces only what changed: every other item stays as it was, with
// its selection, and the list stays where it was scrolled to.
TEST_F(MainWindowTest, ARefreshKeepsTheItemsThatDidNotChangeWithTheirSelectionAndPlace) {
    // 500 entries make List2 long enough to scroll, so the scroll position is a real test.
    std::string files;
    for (int i = 0; i < 500; ++i) files += "N:\\d" + std::to_string(i) + ".doc\r\n";
    networkFolder("123456789\r\n", files);
    MainWindow w(context);
    // Shown and exposed so the list has real geometry for scrollToItem and itemAt.
    w.resize(800, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* list = control<QListWidget>(w, "List2");
    ASSERT_EQ(list->count(), 500);
    select(w, "List2", {"N:\\d10.doc", "N:\\d250.doc"});
    list->scrollToItem(list->item(250), QAbstractItemView::PositionAtTop);
    QListWidgetItem* const kept = list->item(250);
    // Lets pending layout and scroll events run, then reads the item under the list's top-left
    // pixel.
    const auto atTop = [&] {
        QCoreApplication::processEvents();
        return list->itemAt(QPoint(2, 2));
    };
    ASSERT_EQ(atTop(), kept);
    // The same QListWidgetItem pointer afterwards proves the item was kept, not rebuilt with equal
    // text.
    w.Timer2_Timer();  // the first look reads the list again: nothing differs
    EXPECT_EQ(list->item(250), kept);

    writeBytes(share / "Files.dat", files + "N:\\new.doc\r\n");  // a launcher registers one
    // One entry added at the end: 501 items, the new one at index 500, and item 250 is still the
    // same object at the top.
    w.Timer2_Timer();
    ASSERT_EQ(list->count(), 501);
    EXPECT_EQ(list->item(250), kept);
    EXPECT_EQ(atTop(), kept);
    EXPECT_EQ(entryOf(list->item(500)), "N:\\new.doc");
    EXPECT_EQ(filesCaption(w), "Current Files (501)");

    // Deleting d100, which lies before the kept item, moves it from 250 to 249 as the same object;
    // the selections of d10 and d250 survive.
    files.erase(files.find("N:\\d100.doc\r\n"), std::string("N:\\d100.doc\r\n").size());  // another console deletes one
    writeBytes(share / "Files.dat", files + "N:\\new.doc\r\n");
    w.Timer2_Timer();
    ASSERT_EQ(list->count(), 500);
    EXPECT_EQ(list->item(249), kept);
    QStringList selected;
    for (const QListWidgetItem* item : list->selectedItems()) selected << entryOf(item);
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"N:\\d10.doc", "N:\\d250.doc"}));
}

TEST_F(MainWindowTest, GenerateKeysShowsTheKeyListItWrote) {
    networkFolder("123456789\r\n");
    writeBytes(work() / "Keys.dat", "111111111\r\n");
    MainWindow w(context);
    // Queues a handler for the modal frmGen opened by Command5: it checks the default " 18" (with
    // its leading space) among 11 choices, fills in the count and digits, and presses the given
    // button.
    auto generate = [&](const char* count, const char* digits, const char* button) {
        whenModal([=](QWidget* gen) {
            EXPECT_EQ(gen->objectName(), "frmGen");
            EXPECT_EQ(gen->findChild<QComboBox*>("Combo1")->currentText(), " 18");
            EXPECT_EQ(gen->findChild<QComboBox*>("Combo1")->count(), 11);
            gen->findChild<QLineEdit*>("Text1")->setText(count);
            gen->findChild<QComboBox*>("Combo1")->setEditText(digits);
            gen->findChild<QPushButton*>(button)->click();
        });
        click(w, "Command5");
    };
    // List3 must match Keys.dat byte for byte, each key ended by CRLF and an empty file when no
    // keys remain; the last key must have the chosen digit count.
    auto expectShown = [&](int total, int digits) {
        const QStringList keys = items(w, "List3");
        EXPECT_EQ(keys.size(), total);
        EXPECT_EQ(keys.join("\r\n").toStdString() + (keys.isEmpty() ? "" : "\r\n"), readBytes(work() / "Keys.dat"));
        if (!keys.isEmpty()) {
            EXPECT_EQ(keys.last().size(), digits);
        }
    };
    // Add keeps 111111111 first and appends three 18-digit keys, 1 + 3 = 4.
    generate("3", " 18", "Command1");  // Add
    EXPECT_EQ(items(w, "List3").first(), "111111111");
    expectShown(4, 18);
    // Replace discards the four keys and writes two 8-digit keys.
    generate("2", " 8", "Command2");  // Replace
    expectShown(2, 8);
    // With -1, Replace leaves Keys.dat empty, and no message is shown.
    generate("-1", " 8", "Command2");  // a negative count passes and leaves nothing
    expectShown(0, 8);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A count of "abc" reports one message while frmGen stays open with the entry intact; Cancel then
// closes it and List3 stays empty.
TEST_F(MainWindowTest, GenerateKeysStaysOpenWithItsEntriesAfterBadNumbers) {
    networkFolder("123456789\r\n");
    MainWindow w(context);
    whenModal([&](QWidget* gen) {
        gen->findChild<QLineEdit*>("Text1")->setText("abc");
        gen->findChild<QPushButton*>("Command1")->click();
        EXPECT_TRUE(gen->isVisible());
        EXPECT_EQ(gen->findChild<QLineEdit*>("Text1")->text(), "abc");
        gen->findChild<QPushButton*>("Command3")->click();  // Cancel
    });
    click(w, "Command5");
    EXPECT_EQ(dialogs.messages, QStringList{"Missing or invalid number to Generate."});
    EXPECT_TRUE(items(w, "List3").isEmpty());
}

TEST_F(MainWindowTest, SetKeyTakesTheKeyClickedInTheListAndShowsTheKeyInForce) {
    networkFolder("", "N:\\a.doc\r\n");
    writeBytes(work() / "Keys.dat", "111222333\r\n444555666\r\n");
    MainWindow w(context);
    w.show();
    // Drops the kNoKey start-up message so only Set Key's own message is checked.
    dialogs.messages.clear();
    auto* keys = control<QListWidget>(w, "List3");
    // A real mouse click on the second key's rectangle, so the list's click handling fills Text2;
    // the window is shown so the rectangle is valid.
    QTest::mouseClick(keys->viewport(), Qt::LeftButton, {}, keys->visualItemRect(keys->item(1)).center());
    EXPECT_EQ(control<QLineEdit>(w, "Text2")->text(), "444555666");
    EXPECT_FALSE(fs::exists(share / "key.dat"));  // a click stores nothing
    // Set Key writes key.dat with CRLF, passes the key once to VrkGenBinaryKeys and confirms it in
    // one message.
    click(w, "Command6");
    EXPECT_EQ(readBytes(share / "key.dat"), "444555666\r\n");
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys"), std::vector<std::string>{"444555666"});
    EXPECT_EQ(dialogs.messages, QStringList{"Key has been set to 444555666"});

    // Answered No, the box goes back to the key in force.
    control<QLineEdit>(w, "Text2")->setText("987654321");
    // A typed key that differs from the list asks one question; answering No puts the key in force
    // back into Text2.
    dialogs.answers = {false};
    click(w, "Command6");
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(control<QLineEdit>(w, "Text2")->text(), "444555666");
}

TEST_F(MainWindowTest, DeleteShowsTheListsWithoutTheDeletedEntries) {
    // x appears twice in the files and p twice in the locks; deleting one selected entry removes
    // every occurrence, leaving y and w, and then q.
    networkFolder("123456789\r\n", "N:\\x\r\nN:\\y\r\nN:\\x\r\nN:\\z\r\nN:\\w\r\n", "N:\\p\r\nN:\\q\r\nN:\\p\r\n");
    MainWindow w(context);
    select(w, "List2", {"N:\\x", "N:\\z"});
    click(w, "Command4");
    EXPECT_EQ(items(w, "List2"), (QStringList{"N:\\y", "N:\\w"}));
    EXPECT_EQ(filesCaption(w), "Current Files (2)");
    select(w, "List1", {"N:\\p"});
    click(w, "Command2");
    EXPECT_EQ(items(w, "List1"), QStringList{"N:\\q"});
    EXPECT_TRUE(dialogs.messages.isEmpty());

    // With nothing selected, each Delete reports its own message ("delete" for files, "unlock" for
    // locks) and leaves the lists unchanged.
    select(w, "List2", {});
    click(w, "Command4");
    select(w, "List1", {});
    click(w, "Command2");
    EXPECT_EQ(dialogs.messages,
              (QStringList{"No Files are selected.  Please select the files you wish to delete and try again.",
                           "No Files are selected.  Please select the files you wish to unlock and try again."}));
    EXPECT_EQ(items(w, "List2"), (QStringList{"N:\\y", "N:\\w"}));
}

TEST_F(MainWindowTest, ARefreshKeepsTheSelectionOfEntriesStillListed) {
    networkFolder("123456789\r\n", "N:\\a\r\nN:\\b\r\nN:\\c\r\n", "N:\\p\r\nN:\\q\r\n");
    MainWindow w(context);
    select(w, "List2", {"N:\\a", "N:\\c"});
    select(w, "List1", {"N:\\q"});
    // A launcher changes both lists; the ten-second refresh comes before the Delete.
    writeBytes(share / "Files.dat", "N:\\c\r\nN:\\a\r\nN:\\d\r\n");
    writeBytes(share / "Locked.dat", "N:\\q\r\nN:\\r\r\n");
    w.Timer1_Timer();
    w.Timer2_Timer();
    auto selected = [&](const char* list) {
        QStringList texts;
        for (const QListWidgetItem* item : control<QListWidget>(w, list)->selectedItems()) texts << entryOf(item);
        texts.sort();
        return texts;
    };
    EXPECT_EQ(selected("List2"), (QStringList{"N:\\a", "N:\\c"}));
    EXPECT_EQ(selected("List1"), QStringList{"N:\\q"});
    click(w, "Command4");
    click(w, "Command2");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join("|").toStdString();
    // Only the deleted entries leave the files: Files.dat keeps d and Locked.dat keeps r.
    EXPECT_EQ(readBytes(share / "Files.dat"), "N:\\d\r\n");
    EXPECT_EQ(readBytes(share / "Locked.dat"), "N:\\r\r\n");

    // An entry that has left the list leaves the selection with it.
    select(w, "List2", {"N:\\d"});
    // The refresh drops d from List2, and its selection goes with it.
    fs::remove(share / "Files.dat");
    w.Timer2_Timer();
    EXPECT_TRUE(selected("List2").isEmpty());
}

TEST_F(MainWindowTest, LockAllAndUnlockAllShowTheLocksAtOnce) {
    networkFolder("123456789\r\n", "N:\\a.doc\r\nN:\\b.doc\r\n", "N:\\z.doc\r\n");
    MainWindow w(context);
    click(w, "Command13");
    // Lock All makes List1 exactly the registered files, so z, locked before, is gone; Unlock All
    // empties it, and neither asks a question.
    EXPECT_EQ(items(w, "List1"), (QStringList{"N:\\a.doc", "N:\\b.doc"}));
    click(w, "Command14");
    EXPECT_TRUE(items(w, "List1").isEmpty());
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(MainWindowTest, EachLockShowsItsHolderAndStandsForItsEntry) {
    networkFolder("123456789\r\n", "", "N:\\hand.txt\r\n");
    MainWindow w(context);
    auto* locks = control<QListWidget>(w, "List1");
    ASSERT_EQ(locks->count(), 1);
    // The shown text is the entry, an em dash and "holder unknown"; entryOf still gives the bare
    // entry.
    EXPECT_EQ(locks->item(0)->text(), QString::fromUtf8("N:\\hand.txt \u2014 holder unknown"));
    locks->item(0)->setSelected(true);
    click(w, "Command2");  // the entry goes, not the text shown
    // Unlocking the only lock leaves Locked.dat absent, not empty.
    EXPECT_FALSE(shared::FilePresent("N:\\Locked.dat"));
    EXPECT_EQ(locks->count(), 0);
}

TEST_F(MainWindowTest, ExitAndClosingEachShutTheLibraryDownOnce) {
    for (const bool viaMenu : {true, false}) {
        SCOPED_TRACE(viaMenu);
        // Cleared on each pass, so the shutdown count below belongs to this window alone.
        library.calls.clear();
        networkFolder("123456789\r\n");
        {
            MainWindow w(context);
            w.show();
            // k1.bin is in the working folder while the window is open.
            EXPECT_TRUE(fs::exists(work() / "k1.bin"));
            if (viaMenu)
                w.findChild<QAction*>("fleext")->trigger();
            else
                w.close();
            w.close();  // a second close after Exit does not shut down again
        }
        // One VrkShutDown call with an empty argument, whether the window ended through Exit or
        // through close.
        EXPECT_EQ(library.callsOf("VrkShutDown"), std::vector<std::string>{""});
        // After shutdown, no file named k followed by a digit remains in the working folder.
        for (const auto& entry : fs::directory_iterator(work())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.size() >= 2 && name[0] == 'k' && isdigit(static_cast<unsigned char>(name[1]))) << name;
        }
    }
}

}  // namespace
}  // namespace varkel::admin::test
