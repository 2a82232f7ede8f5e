// frmDefine, "Define Applications", on its real window: slots read from and saved to apps.dat.
#include "DefineWindow.h"
#include "MainWindow.h"
#include "WindowFixture.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// Exact warning expected each time a button text goes past seven characters.
const QString kTooLong = "Button names cannot exceed 7 characters.";

// Text1 to Text14 hold the locations of slots 1 to 14, Text15 to Text28 their button texts. A
// missing box is reported and null is returned.
QLineEdit* box(QWidget* window, int n) {
    auto* text = window->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n));
    EXPECT_NE(text, nullptr) << "Text" << n;
    return text;
}
QPushButton* command(QWidget* window, int n) {
    auto* button = window->findChild<QPushButton*>(QStringLiteral("Command%1").arg(n));
    EXPECT_NE(button, nullptr) << "Command" << n;
    return button;
}
QString location(QWidget* window, int slot) { return box(window, slot)->text(); }
// Slot n's button text is box 14 + n; for example slot 6 is Text20.
QString buttonText(QWidget* window, int slot) { return box(window, 14 + slot)->text(); }

// Fills a slot as a person pasting into its two boxes would (QTest types ASCII only).
void define(QWidget* window, int slot, const QString& text, const QString& program) {
    // selectAll and insert replace the whole content as one paste would, which also carries
    // non-ASCII text that QTest cannot type.
    box(window, slot)->selectAll();
    box(window, slot)->insert(program);
    box(window, 14 + slot)->selectAll();
    box(window, 14 + slot)->insert(text);
}

// Every slot as "button text|location", empty slots as "|".
QStringList slotsOf(QWidget* window) {
    QStringList all;
    // All 14 slots, filled or not, in slot order.
    for (int slot = 1; slot <= 14; ++slot) all << buttonText(window, slot) + "|" + location(window, slot);
    return all;
}
QStringList withEmptySlots(QStringList filled) {
    while (filled.size() < 14) filled << "|";
    return filled;
}

class DefineWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        networkFolder("123456789\r\n");
        context.NetworkPath = NetworkFolder("N:\\");
    }
    fs::path list() const { return share / "apps.dat"; }
};

TEST_F(DefineWindowTest, DefineApplicationsSavesCompleteSlotsInOrderAndReopensThemMovedUp) {
    MainWindow main(context);
    whenModal([](QWidget* window) {
        EXPECT_EQ(window->objectName(), "frmDefine");
        EXPECT_EQ(window->windowTitle(), "Define Applications");
        EXPECT_EQ(window->findChild<QLabel*>("Label1")->text(), "Application 1");
        EXPECT_EQ(window->findChild<QLabel*>("Label14")->text(), "Application 14");
        EXPECT_EQ(window->findChild<QLabel*>("Label15")->text(), "Button Text");
        EXPECT_EQ(window->findChild<QLabel*>("Label16")->text(), "Application EXE location");
        EXPECT_EQ(command(window, 14)->text(), "Browse...");
        EXPECT_EQ(command(window, 15)->text(), "Save");
        EXPECT_EQ(command(window, 16)->text(), "Cancel");
        EXPECT_EQ(slotsOf(window), withEmptySlots({}));

        // Slots 1 and 3 are complete, with slot 2 left empty between them.
        define(window, 1, "Edit", "C:\\Program Files\\Editor\\edit.exe");
        define(window, 3, "Café", "N:\\Über\\view.exe -r");
        define(window, 5, "", "N:\\bin\\lonely.exe");  // half-filled slots are left out
        define(window, 6, "Lonely", "");
        command(window, 15)->click();
    });
    // Command11 on the main window opens frmDefine and returns once the callback has saved.
    command(&main, 11)->click();
    EXPECT_EQ(readBytes(list()),
              "Edit:C:\\Program Files\\Editor\\edit.exe\r\n"
              "Caf\xE9:N:\\\xDC"
              "ber\\view.exe -r\r\n");  // Windows-1252

    // On reopening, the saved slots fill slots 1 and 2, with no gap where slot 2 was empty.
    whenModal([](QWidget* window) {
        EXPECT_EQ(slotsOf(window),
                  withEmptySlots({"Edit|C:\\Program Files\\Editor\\edit.exe", "Café|N:\\Über\\view.exe -r"}));
        // Cancel here, so this second opening writes nothing.
        command(window, 16)->click();
    });
    command(&main, 11)->click();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.join("\n").toStdString();
}

TEST_F(DefineWindowTest, CancelAndTheCloseBoxWriteNothing) {
    const std::string stored = "Edit:C:\\e.exe\r\nView:C:\\v.exe\r\n";
    writeBytes(list(), stored);
    // Both ways of closing are tried, each after changing, emptying and adding slots.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        DefineWindow window(context);
        window.show();
        define(&window, 1, "Other", "C:\\other.exe");
        define(&window, 2, "", "");
        define(&window, 3, "New", "C:\\new.exe");
        if (closeBox)
            window.close();
        else
            command(&window, 16)->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(readBytes(list()), stored);
    }
    // Without a list, opening and cancelling leaves none behind.
    fs::remove(list());
    DefineWindow window(context);
    command(&window, 16)->click();
    // Cancel with no stored list creates no apps.dat.
    EXPECT_FALSE(fs::exists(list()));
}

TEST_F(DefineWindowTest, ButtonTextOverSevenCharactersWarnsOnEveryChangeButIsKept) {
    DefineWindow window(context);
    QLineEdit* text = box(&window, 20);  // slot 6
    QTest::keyClicks(text, "Editor7");
    EXPECT_TRUE(dialogs.messages.empty());
    // The eighth character brings the first warning.
    QTest::keyClicks(text, "8");
    EXPECT_EQ(dialogs.messages, QStringList{kTooLong});
    QTest::keyClicks(text, "9");  // a ninth character warns again
    EXPECT_EQ(dialogs.messages, QStringList(2, kTooLong));
    // Going from nine characters back to eight still warns, so each change over seven warns.
    QTest::keyClick(text, Qt::Key_Backspace);  // still eight
    EXPECT_EQ(dialogs.messages.size(), 3);
    QTest::keyClick(text, Qt::Key_Backspace);  // seven again
    EXPECT_EQ(dialogs.messages.size(), 3);
    QTest::keyClicks(box(&window, 6), "C:\\a rather long location.exe");  // locations have no limit
    EXPECT_EQ(dialogs.messages.size(), 3);

    // Nine characters again; the two warnings are dropped so that Save is checked on its own.
    QTest::keyClicks(text, "89");
    dialogs.messages.clear();
    // Save neither warns nor shortens the text: the over-long text is stored as typed.
    command(&window, 15)->click();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(readBytes(list()), "Editor789:C:\\a rather long location.exe\r\n");

    // Stored long texts warn while the window opens, once each.
    writeBytes(list(), "LongName:C:\\a.exe\r\nShort:C:\\b.exe\r\n:C:\\c.exe\r\nLongerName:C:\\d.exe\r\n");
    DefineWindow reopened(context);
    // Two of the four stored texts are over seven characters, so opening warns twice.
    EXPECT_EQ(dialogs.messages, QStringList(2, kTooLong));
    // LongerName lands in slot 4, so the stored entry with an empty text still took slot 3 on
    // loading.
    EXPECT_EQ(buttonText(&reopened, 4), "LongerName");
}

TEST_F(DefineWindowTest, BrowseFillsItsSlotFromThePickerAndCancelLeavesIt) {
    writeBytes(list(), "Edit:C:\\old\\edit.exe\r\nView:C:\\old\\view.exe\r\n");
    DefineWindow window(context);
    // Three picks in order: view.exe, a cancel, then edit.exe.
    pickers.files = {"N:\\bin\\view.exe", "", "N:\\bin\\edit.exe"};
    // Command n browses for slot n, so this fills slot 2 only.
    command(&window, 2)->click();
    EXPECT_EQ(location(&window, 2), "N:\\bin\\view.exe");
    EXPECT_EQ(location(&window, 1), "C:\\old\\edit.exe");
    command(&window, 1)->click();  // Cancel, or Set without a click
    EXPECT_EQ(location(&window, 1), "C:\\old\\edit.exe");

    command(&window, 14)->click();
    EXPECT_EQ(location(&window, 14), "N:\\bin\\edit.exe");
    // Browsing fills the location alone; the button text stays empty.
    EXPECT_EQ(buttonText(&window, 14), "");
    EXPECT_EQ(pickers.fileRoles, std::vector<Pickers::FileRole>(3, Pickers::FileRole::Executable));
    // Text28 is slot 14's button text, which completes that slot.
    QTest::keyClicks(box(&window, 28), "Last");
    command(&window, 15)->click();
    // Slot 14 is saved third, right after slots 1 and 2, because empty slots are skipped.
    EXPECT_EQ(readBytes(list()), "Edit:C:\\old\\edit.exe\r\nView:N:\\bin\\view.exe\r\nLast:N:\\bin\\edit.exe\r\n");
}

TEST_F(DefineWindowTest, AButtonTextWithAColonIsRefusedRatherThanSavedCut) {
    const std::string stored = "Edit:C:\\e.exe\r\n";
    writeBytes(list(), stored);
    DefineWindow window(context);
    window.show();
    define(&window, 2, "Ed:it", "C:\\Program Files\\Editor\\edit.exe");
    command(&window, 15)->click();
    EXPECT_EQ(dialogs.messages, QStringList{"Button names cannot contain \":\"."});
    EXPECT_TRUE(window.isVisible());
    // Focus goes to Text16, slot 2's button text.
    EXPECT_EQ(window.focusWidget(), box(&window, 16));  // the text to correct
    EXPECT_EQ(readBytes(list()), stored);

    define(&window, 2, "Edit2", "C:\\Program Files\\Editor\\edit.exe");
    define(&window, 3, "Half:", "");  // left out anyway, so it stops nothing
    command(&window, 15)->click();
    EXPECT_FALSE(window.isVisible());
    // With the colon gone, Save closes the window and appends slot 2 after slot 1.
    EXPECT_EQ(readBytes(list()), "Edit:C:\\e.exe\r\nEdit2:C:\\Program Files\\Editor\\edit.exe\r\n");
}

TEST_F(DefineWindowTest, LineBreaksPastedIntoABoxAreDroppedSoEachSlotStaysOneLine) {
    DefineWindow window(context);
    QApplication::clipboard()->setText("C:\\Program Files\\Editor\\edit.exe\n");  // copied with its newline
    // The trailing line break of the copied path is dropped on paste.
    box(&window, 1)->paste();
    QApplication::clipboard()->setText("Ed\r\nit");
    // A line break inside the text is dropped as well, joining "Ed" and "it" into "Edit".
    box(&window, 15)->paste();
    define(&window, 2, "View", "C:\\view.exe");
    EXPECT_EQ(location(&window, 1), "C:\\Program Files\\Editor\\edit.exe");
    EXPECT_EQ(buttonText(&window, 1), "Edit");
    command(&window, 15)->click();
    EXPECT_EQ(readBytes(list()), "Edit:C:\\Program Files\\Editor\\edit.exe\r\nView:C:\\view.exe\r\n");
}

TEST_F(DefineWindowTest, AnUnreachableNetworkFolderEndsTheConsoleWithItsError) {
    DefineWindow window(context);
    define(&window, 1, "Edit", "C:\\e.exe");
    fs::remove_all(share);
    try {
        window.Command15_Click();  // called directly: the fatal seam throws, which must not cross Qt
        ADD_FAILURE() << "saving into a missing folder went on";
    } catch (const FatalError& e) {
        // The error passed on carries the run-time error text of the failed save.
        EXPECT_NE(std::string(e.what()).find("Run-time error '76'"), std::string::npos) << e.what();
    }
    EXPECT_EQ(library.callsOf("VrkShutDown").size(), 1u);  // the key material goes first

    // Opening the window without the folder fails the same way.
    EXPECT_THROW(DefineWindow{context}, FatalError);
}

// What a launcher will start for a location: an editor that hands off gets its wait argument.
TEST_F(DefineWindowTest, TheWindowShowsWhatALauncherStarts) {
    DefineWindow window(context);
    auto* started = window.findChild<QLabel*>("Label17");
    ASSERT_NE(started, nullptr);
    // Nothing is shown before any location is typed.
    EXPECT_TRUE(started->text().isEmpty());
    QTest::keyClicks(box(&window, 3), "C:\\usr\\bin\\gedit");
    // Slot 3's location ends in gedit, which is started with --wait before the document.
    EXPECT_EQ(started->text(), "Application 3 is started as: C:\\usr\\bin\\gedit --wait DOCUMENT");
    QTest::keyClicks(box(&window, 4), "C:\\usr\\bin\\vim");
    // vim is started with the document alone, and the label follows the slot last edited.
    EXPECT_EQ(started->text(), "Application 4 is started as: C:\\usr\\bin\\vim DOCUMENT");
    command(&window, 16)->click();
    // Cancel leaves no apps.dat, so the label reads only the typed location.
    EXPECT_FALSE(fs::exists(list()));  // shown only: what is saved is what was typed
}

}  // namespace
}  // namespace varkel::admin::test
