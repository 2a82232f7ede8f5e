// frmConvert, "Convert Files", opened from the main window: what it shows, the choices it hands
// to the conversion, when it stays open, and the main window afterwards.
#include "ConvertWindow.h"
#include "MainWindow.h"
#include "SystemFiles.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// SetUp puts kOldKey in force and lists all three keys in Keys.dat in this order, the order List1
// shows them in.
const std::string kOldKey = "314159265358979323";
const std::string kNewKey = "271828182845904523";
const std::string kOtherKey = "141421356237309504";

class ConvertWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        networkFolder(kOldKey + "\r\n");
        writeBytes(work() / "Keys.dat", kOldKey + "\r\n" + kNewKey + "\r\n" + kOtherKey + "\r\n");
    }
    // Opens frmConvert from the main window and lets `drive` work it.
    void convertWith(MainWindow& w, std::function<void(QWidget*)> drive) {
        // The callback checks that the modal window is frmConvert and hands it to drive.
        whenModal([drive = std::move(drive)](QWidget* window) {
            EXPECT_EQ(window->objectName(), "frmConvert");
            EXPECT_EQ(window->windowTitle(), "Convert Files");
            drive(window);
            // If drive left the window open, Command2 is clicked to close it, so the modal loop
            // ends and the click below returns.
            if (window->isVisible()) window->findChild<QPushButton*>("Command2")->click();
        });
        // Command8 opens the window and blocks until the callback has closed it.
        w.findChild<QPushButton*>("Command8")->click();
    }
    static void selectKey(QWidget* window, const std::string& key) {
        auto* list = window->findChild<QListWidget*>("List1");
        const auto found = list->findItems(QString::fromStdString(key), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // Clicking the centre of the item's rectangle selects it as a mouse would, through the
        // window's own selection handling. A failed ASSERT ends only this helper, not the test.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    }
    static QStringList items(QWidget* w, const char* name) {
        QStringList all;
        auto* list = w->findChild<QListWidget*>(name);
        for (int i = 0; i < list->count(); ++i) all << list->item(i)->text();
        return all;
    }
};

TEST_F(ConvertWindowTest, TheWindowHandsItsChoicesToTheConversionAndTheMainWindowShowsTheResult) {
    fs::create_directories(root() / "local");
    const std::string a = encryptedDocument(share / "a.doc", "first", kOldKey);
    // The second document lies outside the share; the test treats it as the one on drive C:.
    const std::string local = encryptedDocument(root() / "local" / "notes.txt", "second", kOldKey);
    // Writing through the N: path puts both documents in Current Files before the window is built.
    shared::writeLines("N:\\Files.dat", {a, local});

    MainWindow w(context);
    dialogs.answers = {true};
    convertWith(w, [&](QWidget* window) {
        EXPECT_EQ(window->findChild<QLineEdit*>("Text1")->text().toStdString(), kOldKey);
        EXPECT_EQ(items(window, "List1"), (QStringList{QString::fromStdString(kOldKey), QString::fromStdString(kNewKey),
                                                       QString::fromStdString(kOtherKey)}));
        auto* allow = window->findChild<QCheckBox*>("chkAllow");
        EXPECT_EQ(allow->text(), "Allow C: Drive Filenames");
        EXPECT_TRUE(allow->isChecked());
        EXPECT_TRUE(window->findChild<QLabel*>("Label1")->text().isEmpty());
        selectKey(window, kNewKey);
        // Unchecking the box leaves the local document out, so the question and the result count a
        // single file.
        allow->click();  // the document on drive C: stays out
        window->findChild<QPushButton*>("Command1")->click();
        EXPECT_FALSE(window->isVisible());
    });
    EXPECT_EQ(dialogs.questions,
              QStringList{"Convert Confirm: 1 file in Current Files will be converted to the new key.  "
                          "Are you sure you want to do this?"});
    // The text is compared exactly, including its leading space and "1 files".
    EXPECT_EQ(dialogs.messages.back(), " 1 files were converted.");
    EXPECT_EQ(readBytes(share / "key.dat"), kNewKey + "\r\n");
    EXPECT_EQ(w.findChild<QLineEdit*>("Text2")->text().toStdString(), kNewKey);
    // Current Files keeps only the converted document on the share.
    EXPECT_EQ(items(&w, "List2"), QStringList{QString::fromStdString(a)});
    EXPECT_EQ(w.findChild<QGroupBox*>("Frame3")->title(), "Current Files (1)");
}

TEST_F(ConvertWindowTest, ARefusalOrNoKeepsTheWindowOpen) {
    const std::string a = encryptedDocument(share / "a.doc", "plain", kOldKey);
    shared::writeLines("N:\\Files.dat", {a});
    MainWindow w(context);
    // Messages from loading are dropped so the refusal is the only one counted.
    dialogs.messages.clear();
    dialogs.answers = {false};
    convertWith(w, [&](QWidget* window) {
        window->findChild<QPushButton*>("Command1")->click();  // no key chosen
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dialogs.messages, QStringList{"You must select the new key."});
        selectKey(window, kNewKey);
        // A key is now chosen, so the question is asked and answered No.
        window->findChild<QPushButton*>("Command1")->click();  // answered No
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dialogs.questions.size(), 1);
    });
    // Neither the refusal nor No changed the key in force.
    EXPECT_EQ(readBytes(share / "key.dat"), kOldKey + "\r\n");
    EXPECT_EQ(w.findChild<QLineEdit*>("Text2")->text().toStdString(), kOldKey);
}

TEST_F(ConvertWindowTest, WithoutKeyFileOrKeyListTheWindowOpensEmpty) {
    fs::remove(share / "key.dat");
    fs::remove(work() / "Keys.dat");
    MainWindow w(context);
    convertWith(w, [](QWidget* window) {
        EXPECT_TRUE(window->findChild<QLineEdit*>("Text1")->text().isEmpty());
        EXPECT_EQ(window->findChild<QListWidget*>("List1")->count(), 0);
    });
    // Opening and closing the window creates neither file.
    EXPECT_FALSE(fs::exists(share / "key.dat"));
    EXPECT_FALSE(fs::exists(work() / "Keys.dat"));
}

}  // namespace
}  // namespace varkel::admin::test
