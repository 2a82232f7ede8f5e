#include "LauncherFixture.h"

#include "DocumentCycle.h"
#include "Seals.h"
#include "SystemFileNames.h"

#include <sys/stat.h>

namespace varkel::user::test {
namespace {

// A key other than the fixture's kKey, used to encrypt and seal documents as a launcher under an
// earlier key would have.
const std::string kOldKey = "987654321";
// The share path that seals are recorded under and that the dialogs name.
const std::string kReport = "N:\\Docs\\report.txt";

class SealedDocument : public Launcher {
protected:
    // Seals the document as it is now under `key`, as a launcher that wrote it would.
    void seal(const std::string& document, const std::string& key = kKey) {
        const shared::SealKey sealKey(key);
        shared::updateSeals("N:\\", {sealKey.sealOf(document, document)});
    }
    std::optional<shared::Seal> sealOf(const std::string& document) {
        return shared::sealOfDocument("N:\\", document).seal;
    }
    // Runs one cycle on N:\Docs\NAME with the first application.
    std::unique_ptr<Form1> open(const QString& name) {
        auto form = start();
        pick(*form, {"Docs"}, name);
        QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
        return form;
    }
    // What a refused or declined cycle must leave: the document, the lists and the seals as
    // they were, no lock, no plaintext.
    struct Share {
        std::string document, files, seals;
    };
    // A missing seals file reads as an empty string, so a cycle that creates one counts as a
    // change.
    Share now(const std::string& name) const {
        const auto seals = share_ / shared::kSealsFile;
        return {readBytes(share_ / "Docs" / name), readBytes(share_ / "Files.dat"),
                fs::exists(seals) ? readBytes(seals) : ""};
    }
    void expectUnchanged(const Share& before, const std::string& name) {
        const Share after = now(name);
        EXPECT_EQ(after.document, before.document);
        EXPECT_EQ(after.files, before.files);
        EXPECT_EQ(after.seals, before.seals);
        // An empty Locked.dat means the cycle holds no lock on the share.
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
        EXPECT_FALSE(fs::exists(work() / name));
        EXPECT_TRUE(plaintextInWorkingFolder().empty());
    }
};

TEST_F(SealedDocument, ADocumentUnderAnOlderKeyIsRefusedBeforeAnythingIsDecrypted) {
    encrypt(share_ / "Docs" / "report.txt", kMark, kOldKey);
    seal(kReport, kOldKey);
    const Share before = now("report.txt");
    auto form = open("report.txt");

    // The refusal is exactly one message, and the decrypt call count of zero shows it came before
    // any decryption.
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{otherKeyMessage(kReport)});
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_EQ(callsOf("VrkBinaryFileDec"), 0);
    expectUnchanged(before, "report.txt");
    // The document still decrypts under the old key with its original content, so it was not
    // re-encrypted.
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt", kOldKey), kMark);
}

TEST_F(SealedDocument, APlainFileWrittenOverASealedDocumentIsAskedAboutBeforeDecryption) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    seal(kReport);
    // Overwriting after sealing makes the share's bytes differ from what the seal recorded.
    writeBytes(share_ / "Docs" / "report.txt", "saved straight onto the share");
    const Share before = now("report.txt");
    auto form = open("report.txt");

    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{changedOutsideQuestion(kReport)});
    EXPECT_EQ(callsOf("VrkBinaryFileDec"), 0);
    EXPECT_TRUE(dialogs_.messages.empty());
    expectUnchanged(before, "report.txt");
}

TEST_F(SealedDocument, AnUnsealedDocumentThatIsNotItsKindUnderTheKeyIsAskedAboutAndNoLeavesIt) {
    // The document has no seal and is encrypted under kOldKey, so decrypting it with the fixture's
    // key cannot yield the PDF content its name calls for.
    encrypt(share_ / "Docs" / "minutes.pdf", "%PDF-1.7 " + kMark, kOldKey);
    const Share before = now("minutes.pdf");
    auto form = open("minutes.pdf");

    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{notItsKindQuestion("N:\\Docs\\minutes.pdf", "PDF")});
    EXPECT_TRUE(dialogs_.messages.empty());
    expectUnchanged(before, "minutes.pdf");
    EXPECT_FALSE(fs::exists(work() / kCycleRecordFile));
    EXPECT_FALSE(sealOf("N:\\Docs\\minutes.pdf"));
}

TEST_F(SealedDocument, AnUnsealedGoodDocumentOpensIsSealedAtWriteBackAndThenOpensWithoutAQuestion) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    ASSERT_FALSE(sealOf(kReport));
    open("report.txt");
    const shared::SealKey key(kKey);
    // The first cycle creates the seal at write-back, though the document had none before.
    EXPECT_EQ(sealOf(kReport), key.sealOf(kReport, kReport));
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");

    open("report.txt");
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited edited");
    EXPECT_EQ(sealOf(kReport), key.sealOf(kReport, kReport));
    // Two write-backs of one document leave a single seal, so a write-back replaces that
    // document's entry rather than adding another.
    EXPECT_EQ(shared::SealList::read("N:\\").seals().size(), 1u);
}

// A seal list spoilt by accident or by a member of the share's group never keeps a good document
// closed nor hangs the launcher: its spoilt lines count as no seal, the document is judged by its
// content, and its write-back leaves a seal list that reads.
TEST_F(SealedDocument, ASpoiltSealListIsNoSealAndIsMendedByTheWriteBack) {
    // Each case puts something other than a readable regular file at the seals path.
    const fs::path list = share_ / shared::kSealsFile;
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"garbage and control characters",
         [&] { writeBytes(list, kReport + ",zz\x01\x02\r\n\x7f\x00\r\n" + kReport + ",1,2,3\r\n"); }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(list.c_str(), 0660), 0); }},
        {"a folder", [&] { fs::create_directory(list); }},
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", list); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        encrypt(share_ / "Docs" / "report.txt", kMark);
        // The path is absent here because the previous case removed it, which mkfifo,
        // create_directory and create_symlink require.
        c.make();
        dialogs_.messages.clear();
        dialogs_.questions.clear();
        auto form = open("report.txt");
        // The streamed front() is evaluated only when the expectation fails, and then the vector
        // is not empty.
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
        EXPECT_TRUE(dialogs_.questions.empty()) << dialogs_.questions.front();
        EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
        EXPECT_EQ(sealOf(kReport), shared::SealKey(kKey).sealOf(kReport, kReport));
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
        form->close();
        // Removing the mended list lets the next case build its own spoilt one at the same path.
        fs::remove(list);
    }
}

}  // namespace
}  // namespace varkel::user::test
