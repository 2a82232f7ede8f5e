// frmVerify, "Verify Files", opened from the console's File menu: the report on the real window,
// its copy and print, its two repairs, and Cancel while it checks.
#include "MainWindow.h"
#include "Seals.h"
#include "SystemFiles.h"
#include "WindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// kCurrent is the key in force, written by SetUp; Keys.dat lists kOlder first, which the report
// names as key 1 of the key list.
const std::string kCurrent = "314159265358979323";
const std::string kOlder = "271828182845904523";

class VerifyWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        networkFolder(kCurrent + "\r\n");
        writeBytes(work() / "Keys.dat", kOlder + "\r\n" + kCurrent + "\r\n");
    }
    // Registers a sealed or unsealed document under the given key; the two numbers grow with each
    // document, so none shares them, and the plain text is kept by document path for the final
    // decryption check.
    std::string add(const std::string& name, const std::string& key, bool sealed) {
        const auto made =
            registeredDocument(share / name, key, sealed, 2000 + plains.size(), uint32_t(plains.size() + 1));
        plains[made.document] = made.plain;
        return made.document;
    }
    static QPushButton* button(QWidget* window, const char* name) { return window->findChild<QPushButton*>(name); }
    static QString report(QWidget* window) { return window->findChild<QPlainTextEdit*>("Text1")->toPlainText(); }
    // While the check runs Command5 reads "Cancel"; at any other time this returns false.
    static bool checking(QWidget* window) { return button(window, "Command5")->text() == "Cancel"; }
    // Runs `drive` on frmVerify once its check has ended; waits by timer, never inside the
    // check, which asks the event loop for a Cancel as it goes.
    static void onReport(std::function<void(QWidget*)> drive, int attempts = 1000) {
        // Polls every 10 ms, re-arming a fresh single shot each time, up to 1000 times before
        // recording "no report" as a failure.
        QTimer::singleShot(10, [drive = std::move(drive), attempts]() mutable {
            QWidget* modal = QApplication::activeModalWidget();
            // The window must exist, have finished its check and show a report before drive may
            // run.
            if (modal == nullptr || checking(modal) || report(modal).isEmpty()) {
                if (attempts > 0)
                    onReport(std::move(drive), attempts - 1);
                else
                    ADD_FAILURE() << "no report";
                return;
            }
            EXPECT_EQ(modal->objectName(), "frmVerify");
            EXPECT_EQ(modal->windowTitle(), "Verify Files");
            drive(modal);
            // If drive left the window open, Command5 is clicked to end the modal dialog so
            // verifyFrom can return.
            if (modal->isVisible()) button(modal, "Command5")->click();
        });
    }
    static void verifyFrom(MainWindow& w) { w.findChild<QAction*>("flever")->trigger(); }
    std::map<std::string, std::string> plains;
};

TEST_F(VerifyWindowTest, TheReportIsShownCopiedPrintedAndItsRepairsLeaveEveryDocumentIntact) {
    add("intact.doc", kCurrent, true);
    const std::string stray = add("stray.doc", kOlder, false);
    const std::string old = add("old.txt", kCurrent, false);
    MainWindow w(context);
    // One Yes is queued for the one question that the conversion asks.
    dialogs.answers = {true};
    onReport([&](QWidget* window) {
        const QString first = report(window);
        EXPECT_TRUE(
            first.startsWith("3 documents checked: 1 intact, 0 changed outside the system, 0 under another "
                             "key, 2 unsealed, 0 missing."))
            << first.toStdString();
        // The stray document is unsealed and under kOlder, key 1 of the list.
        EXPECT_TRUE(first.contains(QString::fromStdString(stray + "\tunsealed, under key 1 of the key list")));
        EXPECT_TRUE(button(window, "Command1")->isEnabled());
        EXPECT_TRUE(button(window, "Command2")->isEnabled());
        button(window, "Command3")->click();
        EXPECT_EQ(QApplication::clipboard()->text(), first);
        button(window, "Command4")->click();
        ASSERT_EQ(dialogs.printed.size(), 1u);
        EXPECT_EQ(dialogs.printed[0].first.join('\n'), first);

        // Converting asks one question, re-runs the check and disables Command1; sealing then
        // leaves all three intact and disables Command2.
        button(window, "Command1")->click();  // convert, then the check again
        EXPECT_EQ(dialogs.questions.size(), 1u);
        EXPECT_FALSE(button(window, "Command1")->isEnabled());
        button(window, "Command2")->click();  // seal, then the check again
        EXPECT_TRUE(report(window).startsWith("3 documents checked: 3 intact,")) << report(window).toStdString();
        EXPECT_FALSE(button(window, "Command2")->isEnabled());
    });
    verifyFrom(w);
    // Two messages after the dialog closes: the conversion count first, then the seal count.
    ASSERT_EQ(dialogs.messages.size(), 2) << dialogs.messages.join("\n").toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains(" 1 files were converted."));
    EXPECT_EQ(dialogs.messages[1], "1 document was sealed under the current key.");
    // Every document, whatever its start, decrypts under kCurrent to its original plain text.
    for (const auto& [document, plain] : plains) EXPECT_EQ(plainUnder(kCurrent, document), plain) << document;
    // All three are sealed, no lock is left in Locked.dat and the temporary dec.tmp is gone.
    EXPECT_EQ(shared::SealList::read("N:\\").seals().size(), 3u);
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");
    EXPECT_FALSE(fs::exists(work() / "dec.tmp"));
    (void)old;
}

TEST_F(VerifyWindowTest, CancelStopsTheCheckAndReportsWhatWasChecked) {
    // Forty documents make the check long enough to be cancelled partway.
    for (int i = 0; i < 40; ++i) add("d" + std::to_string(i) + ".txt", kCurrent, false);
    MainWindow w(context);
    // Pressed as soon as the check runs.
    std::function<void()> cancelWhenChecking = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && checking(modal))
            button(modal, "Command5")->click();
        else
            QTimer::singleShot(0, cancelWhenChecking);
    };
    // Queued before verifyFrom, whose dialog runs modally, so both timers fire inside its event
    // loop.
    QTimer::singleShot(0, cancelWhenChecking);
    onReport([&](QWidget* window) {
        // A cancelled report is marked as such and does not count all 40 documents.
        EXPECT_TRUE(report(window).contains("(cancelled before the end)")) << report(window).toStdString();
        EXPECT_FALSE(report(window).startsWith("40 documents")) << report(window).toStdString();
    });
    verifyFrom(w);
    // A cancelled check shows no message and writes no Seals.dat.
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_FALSE(fs::exists(share / "Seals.dat"));
}

}  // namespace
}  // namespace varkel::admin::test
