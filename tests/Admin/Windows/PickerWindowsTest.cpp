// The console's own pickers, frmPath and frmSelect, driven as a person would through the real
// seam: the folder each opens on, what each hands back after "Set", "Cancel" and the close box,
// the folder it shows, and Enter in the folder list.
#include "PickerDriver.h"
#include "Pickers.h"
#include "WindowFixture.h"

#include <QLabel>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

class PickerWindowsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        fs::create_directories(share / "Docs" / "Inner");
    }
    // The real pickers: each call shows its window, which `drive` works as a person would.
    std::string pickFolder(const std::string& caption, std::function<void(Picker&)> drive,
                           const std::string& start = "C:\\") {
        whenModal([=](QWidget* window) {
            EXPECT_EQ(window->objectName(), "frmPath");
            EXPECT_EQ(window->windowTitle().toStdString(), caption);
            Picker picker{window};
            drive(picker);
        });
        return Pickers().folder(nullptr, caption, start);
    }
    std::string pickFile(Pickers::FileRole role, std::function<void(Picker&)> drive,
                         const std::string& start = "C:\\") {
        whenModal([=](QWidget* window) {
            EXPECT_EQ(window->objectName(), "frmSelect");
            EXPECT_EQ(window->windowTitle(),
                      role == Pickers::FileRole::Lock ? "Select File to Lock" : "Select Executable File");
            Picker picker{window};
            drive(picker);
        });
        return Pickers().file(nullptr, role, start);
    }
};

// Each picker opens on the folder it is given, drive selector, folder list and (in the file
// picker) file list alike; one that cannot be read leaves it at C:\.
TEST_F(PickerWindowsTest, EachPickerOpensOnTheFolderItIsGiven) {
    writeBytes(share / "Docs" / "s.doc", "x");
    const auto shown = [](Picker& p) {
        auto* drives = p.window->findChild<QComboBox*>("Drive1");
        auto* dirs = p.window->findChild<QListWidget*>("Dir1");
        QStringList folders;
        for (int i = 0; i < dirs->count(); ++i) folders << dirs->item(i)->text();
        return drives->currentText() + " " + folders.join(",");
    };
    const struct {
        std::string start;
        QString drive;
        QString label;
    } cases[] = {
        {"N:\\Docs", "N: ..,Inner", "N:\\Docs"},
        {"N:\\", "N: Docs", "N:\\"},
        {"N:\\No such folder", "", "C:\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const std::string picked = pickFolder(
            "Select Folder to Encrypt",
            [&](Picker& p) {
                if (!c.drive.isEmpty()) {
                    EXPECT_EQ(shown(p), c.drive);
                }
                EXPECT_EQ(p.label(), c.label);
                p.press("Command1");
            },
            c.start);
        EXPECT_EQ(picked, c.label.toStdString());
    }
    const std::string file = pickFile(
        Pickers::FileRole::Lock,
        [&](Picker& p) {
            EXPECT_EQ(shown(p), "N: ..,Inner");
            p.clickFile("s.doc");
            p.press("Command1");
        },
        "N:\\Docs");
    EXPECT_EQ(file, "N:\\Docs\\s.doc");
}

TEST_F(PickerWindowsTest, TheFolderPickerHandsBackTheFolderItShowsOrNothing) {
    const struct {
        const char* name;
        std::function<void(Picker&)> drive;
        std::string picked;
    } cases[] = {
        {"a drive root",
         [](Picker& p) {
             p.drive("N:");
             p.press("Command1");
         },
         "N:\\"},
        {"a folder",
         [](Picker& p) {
             EXPECT_EQ(p.label(), "C:\\");
             p.drive("N:");
             EXPECT_EQ(p.label(), "N:\\");
             p.open("Docs");
             EXPECT_EQ(p.label(), "N:\\Docs");
             p.press("Command1");
         },
         "N:\\Docs"},
        {"Cancel",
         [](Picker& p) {
             p.drive("N:");
             p.press("Command2");
         },
         ""},
        {"the close box",
         [](Picker& p) {
             p.drive("N:");
             p.window->close();
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pickFolder("Select Folder to Transfer", c.drive), c.picked);
    }
    EXPECT_FALSE(fs::exists(work() / "network.dat"));
}

TEST_F(PickerWindowsTest, EnterInTheFolderListOpensTheHighlightedFolderWithoutSettingIt) {
    const std::string picked = pickFolder("Select Folder to Encrypt", [](Picker& p) {
        p.drive("N:");
        p.open("Docs");
        EXPECT_TRUE(p.window->isVisible());
        EXPECT_EQ(p.label(), "N:\\Docs");
        p.open("Inner");
        EXPECT_TRUE(p.window->isVisible());
        p.press("Command1");
    });
    EXPECT_EQ(picked, "N:\\Docs\\Inner");
}

TEST_F(PickerWindowsTest, AFolderIsReachedThroughDriveC) {
    // C: is the host root, so the scratch share is reached from C:\ folder by folder.
    std::vector<std::string> parts;
    for (const auto& part : share.relative_path()) parts.push_back(part.string());
    const std::string picked = pickFolder("Select Folder to Restore from", [&](Picker& p) {
        for (const std::string& part : parts) p.open(part.c_str());
        p.press("Command1");
    });
    std::string expected = "C:" + share.string();
    std::replace(expected.begin(), expected.end(), '/', '\\');
    EXPECT_EQ(picked, expected);
}

TEST_F(PickerWindowsTest, TheFilePickerHandsBackTheFileLastClicked) {
    writeBytes(share / "r.doc", "x");
    writeBytes(share / "Docs" / "s.doc", "x");
    writeBytes(share / "Docs" / "t.exe", "x");
    const std::string picked = pickFile(Pickers::FileRole::Lock, [](Picker& p) {
        p.drive("N:");
        p.clickFile("r.doc");
        EXPECT_EQ(p.label(), "N:\\r.doc");  // one backslash after a drive root
        p.open("Docs");
        p.clickFile("s.doc");
        p.clickFile("t.exe");
        EXPECT_EQ(p.label(), "N:\\Docs\\t.exe");
        p.press("Command1");
    });
    EXPECT_EQ(picked, "N:\\Docs\\t.exe");

    EXPECT_EQ(pickFile(Pickers::FileRole::Executable,
                       [](Picker& p) {
                           p.drive("N:");
                           p.clickFile("r.doc");
                           p.press("Command2");  // Cancel after a click
                       }),
              "");
    EXPECT_EQ(pickFile(Pickers::FileRole::Executable,
                       [](Picker& p) {
                           p.drive("N:");
                           p.press("Command1");  // Set without a click
                       }),
              "");
}

}  // namespace
}  // namespace varkel::admin::test
