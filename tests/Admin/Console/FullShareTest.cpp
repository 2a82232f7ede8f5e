// A network folder that fills up while a many-document command works on it: every document is
// left as it was or done, no partial scratch copy stays on the share, the command ends with its
// own message, and what could not be done is done once there is room again.
#include "Commands.h"
#include "ConsoleFixture.h"
#include "Conversion.h"
#include "SystemFiles.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <unistd.h>

#include <map>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;
using varkel::test::randomBytes;

const std::string kKey = "271828182845904523";
const std::string kNewKey = "161803398874989484";
// Each document is 150 << 10 = 153600 bytes, so three of them (460800 bytes) fit in the 1 MiB
// share with room to spare before fill() runs.
constexpr size_t kDocument = 150 << 10;

class FullShareTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        // Mounting a file system needs root, so the test is skipped rather than failed for other
        // users.
        if (::geteuid() != 0) GTEST_SKIP() << "a small file system of its own needs root";
        tiny = root() / "tiny";
        fs::create_directories(tiny);
        if (::mount("tmpfs", tiny.c_str(), "tmpfs", 0, "size=1m,mode=0777") != 0)
            GTEST_SKIP() << "no tmpfs could be mounted: " << std::strerror(errno);
        // Set only after a successful mount, so TearDown never unmounts something this fixture did
        // not mount, including after either skip above.
        mounted = true;
        mapDrives("N: " + tiny.string() + "\n");
        writeBytes(work() / "network.dat", "N:\\\r\n");
        writeBytes(tiny / "key.dat", kKey + "\r\n");
        // The key list holds both the old and the new key, while key.dat on the share holds only
        // the old one, which is the key in force.
        writeBytes(work() / "Keys.dat", kKey + "\r\n" + kNewKey + "\r\n");
        fs::create_directories(tiny / "Docs");
    }
    void TearDown() override {
        // A lazy detach succeeds even while a file on the share is still open.
        if (mounted) ::umount2(tiny.c_str(), MNT_DETACH);
        ConsoleFixture::TearDown();
    }
    // Fills the share until less than one document's room is left.
    void fill() {
        const auto space = fs::space(tiny);
        // This leaves kDocument / 2 = 76800 bytes free, fewer than one whole copy of a 153600-byte
        // document needs, so every document's rewrite runs out of room.
        writeBytes(tiny / "filler", std::string(space.available - kDocument / 2, 'f'));
    }
    void expectNoScratchCopies() {
        // Walks the whole share, subfolders included, and flags any path that contains the scratch
        // suffix.
        for (const auto& entry : fs::recursive_directory_iterator(tiny))
            EXPECT_EQ(entry.path().string().find(platform::kScratchSuffix), std::string::npos) << entry.path();
    }

    fs::path tiny;
    bool mounted = false;
    std::map<std::string, std::string> plains;
};

TEST_F(FullShareTest, AConversionLeavesEveryDocumentAsItWasOrDoneAndFinishesOnceThereIsRoom) {
    std::vector<std::string> registered;
    for (int i = 0; i < 3; ++i) {
        // Seeds 1 to 3 make each document's bytes differ from the others and repeat from run to
        // run.
        const std::string plain = varkel::test::shapedAs("d.doc", randomBytes(kDocument, static_cast<uint32_t>(i + 1)));
        registered.push_back(encryptedDocument(tiny / "Docs" / ("d" + std::to_string(i) + ".doc"), plain, kKey));
        plains[registered.back()] = plain;
    }
    // The documents are registered before the share is filled, so writing the list itself does not
    // run out of room.
    shared::writeLines("N:\\Files.dat", registered);
    fill();
    prompts.answers = {true};
    // The command still returns true when every document failed; the failure is reported in its
    // last message instead.
    EXPECT_TRUE(convertCommand(network, library, prompts, kNewKey, true));
    ASSERT_FALSE(prompts.told.empty());
    EXPECT_NE(prompts.told.back().find("3 documents could not be converted now"), std::string::npos)
        << prompts.told.back();
    EXPECT_NE(prompts.told.back().find("Disk full"), std::string::npos) << prompts.told.back();
    // Each document still decrypts under the old key to its original bytes.
    for (const auto& [document, plain] : plains) EXPECT_TRUE(plainUnder(kKey, document) == plain) << document;
    EXPECT_EQ(shared::readLines("N:\\Files.dat"), registered);
    EXPECT_EQ(shared::readLines("N:\\Locked.dat"), registered);  // none opens under the new key
    expectNoScratchCopies();

    fs::remove(tiny / "filler");
    prompts.clear();
    // With the filler gone, start-up finds the unfinished conversion and completes it.
    const ConsoleState state = startUp(library, prompts);
    ASSERT_FALSE(prompts.told.empty());
    EXPECT_NE(prompts.told[0].find("It has now been finished."), std::string::npos) << prompts.told[0];
    for (const auto& [document, plain] : plains) EXPECT_TRUE(plainUnder(kNewKey, document) == plain) << document;
    // The lock list is left empty rather than removed.
    EXPECT_EQ(readBytes(tiny / "Locked.dat"), "");
    EXPECT_FALSE(fs::exists(work() / kJournalFile));
    expectNoScratchCopies();
}

TEST_F(FullShareTest, AFolderEncryptionLeavesWhatDidNotFitPlainAndNamed) {
    for (int i = 0; i < 3; ++i) {
        plains["N:\\Docs\\d" + std::to_string(i) + ".doc"] = randomBytes(kDocument, static_cast<uint32_t>(i + 1));
        writeBytes(tiny / "Docs" / ("d" + std::to_string(i) + ".doc"),
                   plains["N:\\Docs\\d" + std::to_string(i) + ".doc"]);
    }
    fill();
    prompts.answers = {true};
    // Its result is not checked; the outcome is read from the messages and from the files on the
    // share.
    encryptNewFolderCommand(network, library, prompts, "N:\\Docs");
    ASSERT_FALSE(prompts.told.empty());
    EXPECT_NE(prompts.told.back().find("3 files could not be encrypted and were left as they were:"), std::string::npos)
        << prompts.told.back();
    for (const auto& [document, plain] : plains)
        EXPECT_TRUE(readBytes(platform::hostPath(document)) == plain) << document;
    // Nothing got encrypted, so nothing was registered or locked.
    EXPECT_FALSE(shared::FilePresent("N:\\Files.dat"));
    EXPECT_FALSE(shared::FilePresent("N:\\Locked.dat"));
    expectNoScratchCopies();
}

}  // namespace
}  // namespace varkel::admin::test
