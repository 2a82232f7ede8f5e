// A working folder or a network folder that fills up part-way through a cycle: the cycle ends
// with a message that says what happened and where the user's work is, and nothing else stays.
#include "LauncherFixture.h"

#include "CycleRecord.h"
#include "LockHolders.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <unistd.h>

namespace varkel::user::test {
namespace {

constexpr size_t kSmall = 1 << 20;  // each small file system holds this much

class FullDisk : public Launcher {
protected:
    void TearDown() override {
        fs::current_path(root());
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        Launcher::TearDown();
    }
    // Puts a small file system of its own in the place of `folder` (emptied); false when none
    // can be mounted here.
    bool shrink(const fs::path& folder) {
        if (::geteuid() != 0) return false;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(kSmall) + ",mode=0777").c_str()) !=
            0) {
            why_ = std::strerror(errno);
            return false;
        }
        mounts_.push_back(folder);
        return true;
    }
    // The working folder on a small file system, as it was set up.
    bool shrinkWorkingFolder() {
        if (!shrink(work())) return false;
        fs::current_path(work());  // the mount, not the folder beneath it
        writeBytes(work() / "network.dat", "N:\\\r\n");
        return true;
    }
    // The network folder on a small file system, as it was set up.
    bool shrinkShare() {
        if (!shrink(share_)) return false;
        fs::create_directories(share_ / "Docs");
        writeBytes(share_ / "key.dat", kKey + "\r\n");
        writeBytes(share_ / "apps.dat", "Edit:" + platform::windowsPath(editor_) + "\r\n");
        return true;
    }
    // What a folder holds, by name relative to it, sorted.
    static std::vector<std::string> contents(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::vector<std::string> withoutKeyFiles(std::vector<std::string> names) {
        std::erase_if(names,
                      [](const std::string& n) { return n.size() > 2 && n[0] == 'k' && n[1] >= '1' && n[1] <= '6'; });
        return names;
    }
    void open(Form1& form, const std::string& document) {
        child<QLabel>(form, "Label1")->setText(QString::fromStdString(document));
        QTest::mouseClick(child<QPushButton>(form, "Command1"), Qt::LeftButton);
    }
    std::string why_ = "not root";

private:
    std::vector<fs::path> mounts_;
};

// A document larger than the working folder's room: the part decrypted is removed, the lock
// released, the message says so; the next start works and a document that fits opens.
TEST_F(FullDisk, ADocumentThatDoesNotFitTheWorkingFolderLeavesNothingThereAndStaysAsItWas) {
    if (!shrinkWorkingFolder()) GTEST_SKIP() << "no small file system could be mounted: " << why_;
    writeEditor(": > \"" + (root() / "ran").string() + "\"");
    const fs::path document = share_ / "Docs" / "report.txt";
    const std::string original = kMark + std::string(2 * kSmall, 'p');
    encrypt(document, original);
    const std::string encrypted = readBytes(document);
    encrypt(share_ / "Docs" / "small.txt", kMark + " small");
    {
        auto form = start();
        ASSERT_EQ(dialogs_.messages, std::vector<std::string>{});
        open(*form, "N:\\Docs\\report.txt");
        ASSERT_EQ(dialogs_.messages.size(), 1u);
        const std::string& said = dialogs_.messages[0];
        EXPECT_EQ(said.rfind("The working folder ", 0), 0u) << said;
        EXPECT_NE(said.find(" is full, so the document N:\\Docs\\report.txt could not be opened"), std::string::npos)
            << said;
        EXPECT_NE(said.find("It has not been changed.  Nothing of it was left in the working folder."),
                  std::string::npos)
            << said;
        EXPECT_FALSE(fs::exists(root() / "ran"));
        EXPECT_EQ(readBytes(document), encrypted);
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
        EXPECT_EQ(shared::readHolders("N:\\").size(), 0u);
        EXPECT_EQ(withoutKeyFiles(contents(work())), std::vector<std::string>{"network.dat"});
        EXPECT_TRUE(plaintextInWorkingFolder().empty());
        form->close();
    }
    EXPECT_EQ(contents(work()), std::vector<std::string>{"network.dat"});

    dialogs_.messages.clear();
    auto form = start();
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    open(*form, "N:\\Docs\\small.txt");
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
    EXPECT_EQ(decrypt(share_ / "Docs" / "small.txt"), kMark + " small edited");
    form->close();
    EXPECT_EQ(contents(work()), (std::vector<std::string>{"Vrkdec.dat", "network.dat"}));
}

// The network folder fills up while the application runs: the document stays as it was, no
// part copy stays beside it, and the edit is kept encrypted where the message says.
TEST_F(FullDisk, AWriteBackOntoAFullShareKeepsTheEditEncryptedWhereTheMessageSays) {
    if (!shrinkShare()) GTEST_SKIP() << "no small file system could be mounted: " << why_;
    const fs::path document = share_ / "Docs" / "report.txt";
    const std::string original = kMark + std::string(kSmall / 3, 'p');
    encrypt(document, original);
    const std::string encrypted = readBytes(document);
    // The application saves its edit, and meanwhile something else takes all but a little of the share.
    writeEditor("left=$(df --output=avail -B1 '" + share_.string() + "' | tail -n 1)\n" + "head -c $((left - " +
                std::to_string(kSmall / 8) + ")) /dev/zero > '" + (share_ / "filler").string() + "'");
    const std::vector<std::string> before = {"Docs/report.txt", "Files.dat", "apps.dat", "filler", "key.dat"};

    auto form = start();
    open(*form, "N:\\Docs\\report.txt");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    const std::string& said = dialogs_.messages[0];
    EXPECT_NE(said.find("Your changes to N:\\Docs\\report.txt could not be written back ("), std::string::npos) << said;
    EXPECT_NE(said.find("Disk full"), std::string::npos) << said;
    const std::string kept = platform::windowsPath(work() / "report.txt.vrk");
    EXPECT_NE(said.find("They are kept encrypted in " + kept + ", and the document stays locked."), std::string::npos)
        << said << "\n"
        << kept;

    EXPECT_EQ(readBytes(document), encrypted);
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), {"Holders.dat", "Locked.dat"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents(share_), expected);
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\report.txt\r\n");  // as the message says
    EXPECT_EQ(decrypt(work() / "report.txt.vrk"), original + " edited");
    EXPECT_EQ(withoutKeyFiles(contents(work())),
              (std::vector<std::string>{"Vrkdec.dat", "network.dat", "report.txt.vrk"}));
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    form->close();
}

// A network folder with no room left at all: the lock cannot be taken, and nothing is left
// half written in the network folder.
TEST_F(FullDisk, AFullShareRefusesTheLockAndKeepsItsListsAsTheyWere) {
    if (!shrinkShare()) GTEST_SKIP() << "no small file system could be mounted: " << why_;
    const fs::path document = share_ / "Docs" / "report.txt";
    encrypt(document, kMark);
    writeBytes(share_ / "Locked.dat", "N:\\Docs\\other.txt\r\n");
    const std::string encrypted = readBytes(document);
    for (int n = 0;; ++n) {  // every byte of room taken, the last pages too
        std::error_code ec;
        const auto room = fs::space(share_, ec).available;
        if (ec || room == 0 || n > 100) break;
        std::ofstream(share_ / ("filler" + std::to_string(n)), std::ios::binary) << std::string(room, 'f');
    }
    const std::vector<std::string> before = contents(share_);

    auto form = start();
    ASSERT_EQ(dialogs_.messages, std::vector<std::string>{});
    open(*form, "N:\\Docs\\report.txt");
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("could not be opened ("), std::string::npos) << dialogs_.messages[0];
    EXPECT_NE(dialogs_.messages[0].find("It has not been changed."), std::string::npos) << dialogs_.messages[0];
    EXPECT_EQ(contents(share_), before);
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\other.txt\r\n");
    EXPECT_EQ(readBytes(document), encrypted);
    EXPECT_EQ(withoutKeyFiles(contents(work())), std::vector<std::string>{"network.dat"});
    form->close();
}

}  // namespace
}  // namespace varkel::user::test
