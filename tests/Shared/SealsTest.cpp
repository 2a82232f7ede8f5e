/*
 * Tests the seals: records of a document's key id, byte length and digest, kept one per line in a
 * list on the network folder, which is reached as N: and maps to the scratch folder. A SealKey
 * derives a Seal from a document name and its encrypted file, sealLine and parseSeal turn seals
 * into lines and back, and judgeSeal compares a stored seal with a fresh one. SealList::read and
 * sealOfDocument read the list and report spoilt lines as a problem, while updateSeals rewrites it
 * through a scratch copy. A last test checks decrypted bytes against the kind their name's
 * extension promises.
 */
#include "ContentKind.h"
#include "File.h"
#include "Seals.h"
#include "SystemFileNames.h"
#include "TestSupport.h"
#include "VbError.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace varkel::shared {
namespace {

using test::readBytes;
using test::writeBytes;
namespace fs = std::filesystem;

// kKeyId and kDigest follow from this key and from knownBytes, so changing either breaks the
// derivation test.
const std::string kKey = "123456789012345678901234567890";
// Computed by an independent model of the derivation (BLAKE2b with salt and personalisation).
const std::string kKeyId = "5c36a0d9adc939c04134623b0cab70ee";
const std::string kDigest = "2a4d20a60132ecc7fa8166f4607afa8dc2d02ce8d41be36c8c271a781770edd9";

// The explicit length 18 keeps the NUL and the following bytes in the piece; 1000 copies give the
// 18000 bytes that the seals expect as their length.
std::string knownBytes() {
    std::string piece("encrypted bytes\x00\x01\xff", 18), bytes;
    for (int i = 0; i < 1000; ++i) bytes += piece;
    return bytes;
}

class Seals : public test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        mapDrives("N: " + work().string() + "\n");
    }
    fs::path list() const { return work() / kSealsFile; }
    // Every helper seal shares kKeyId and the length 18000, and its digest is 64 copies of one
    // digit, so cases tell seals apart by that digit.
    Seal seal(const std::string& document, char digit = 'a') const {
        return {document, kKeyId, 18000, std::string(64, digit)};
    }
    const std::string net = "N:\\";
};

TEST_F(Seals, TheKeyIdAndTheDigestAreThoseOfTheDerivation) {
    writeBytes(work() / "a.vrk", knownBytes());
    const SealKey key(kKey);
    EXPECT_EQ(key.id(), kKeyId);
    // The length in the seal is the 18000 bytes of the encrypted file, and the name is kept as
    // given.
    EXPECT_EQ(key.sealOf("N:\\a.txt", "N:\\a.vrk"), (Seal{"N:\\a.txt", kKeyId, 18000, kDigest}));
    const SealKey other("123456789012345678901234567891");
    EXPECT_NE(other.id(), key.id());
    EXPECT_NE(other.sealOf("N:\\a.txt", "N:\\a.vrk").digest, kDigest);
}

TEST_F(Seals, AVerdictComparesKeyLengthAndBytes) {
    const Seal now = seal("N:\\a.txt");
    struct Case {
        std::optional<Seal> stored;
        SealVerdict verdict;
    } cases[] = {
        {now, SealVerdict::Intact},
        {std::nullopt, SealVerdict::Unsealed},
        {Seal{now.document, std::string(32, '0'), now.length, std::string(64, 'b')}, SealVerdict::OtherKey},
        {Seal{now.document, std::string(32, '0'), now.length - 1, now.digest}, SealVerdict::Changed},
        {Seal{now.document, now.keyId, now.length + 1, now.digest}, SealVerdict::Changed},
        {Seal{now.document, now.keyId, now.length, std::string(64, 'b')}, SealVerdict::Changed},
    };
    // A length that differs gives Changed even when the key id differs too; only a different key
    // with the same length gives OtherKey.
    for (const Case& c : cases) EXPECT_EQ(judgeSeal(c.stored, now), c.verdict);
}

TEST(SealLine, ANameWithCommasAndQuotesComesBackAsItWas) {
    const Seal seal{"N:\\Docs\\Smith, John \"Jr\".txt", kKeyId, 42, kDigest};
    // The line is the name, key id, length and digest joined by commas, with no quoting, yet
    // parsing gives the same seal back.
    EXPECT_EQ(sealLine(seal), "N:\\Docs\\Smith, John \"Jr\".txt," + kKeyId + ",42," + kDigest);
    EXPECT_EQ(parseSeal(sealLine(seal)), seal);
}

TEST(SealLine, ALineThatIsNoSealIsRefused) {
    const std::string tail = "," + kKeyId + ",42," + kDigest;
    // A leading minus counts as no number, and a control character anywhere in the name refuses
    // the line.
    for (const std::string& line : {
             std::string(""), std::string("N:\\a.txt"), tail,                // no document
             "N:\\a.txt," + kKeyId + ",42",                                  // a field missing
             "N:\\a.txt," + kKeyId.substr(1) + ",42," + kDigest,             // a short id
             "N:\\a.txt," + kKeyId + ",-4," + kDigest,                       // a length that is no number
             "N:\\a.txt," + kKeyId + ",4x," + kDigest,                       //
             "N:\\a.txt," + kKeyId + ",99999999999999999999999," + kDigest,  // beyond 64 bits
             "N:\\a.txt," + kKeyId + ",42," + std::string(64, 'G'),          // no hex
             "N:\\a\tb.txt" + tail, std::string("N:\\a\x01.txt") + tail,     // control characters
         })
        EXPECT_FALSE(parseSeal(line)) << line;
}

TEST_F(Seals, SpoiltLinesAreNoSealsAndTheGoodOnesAreFoundInAnyCase) {
    // Of the lines between the seals, the garbage one counts as spoilt and the empty one does not,
    // so spoiltLines is 1.
    writeBytes(list(), sealLine(seal("N:\\Docs\\a.txt")) + "\r\ngarbage\x01\x02\r\n\r\n" +
                           sealLine(seal("N:\\Docs\\b.txt")) + "\r\n" + sealLine(seal("N:\\Docs\\A.TXT", 'c')) +
                           "\r\n");
    const SealList seals = SealList::read(net);
    EXPECT_EQ(seals.spoiltLines(), 1u);
    EXPECT_NE(seals.problem().find("1 line(s)"), std::string::npos) << seals.problem();
    // The later line of one document is the newer seal.
    EXPECT_EQ(seals.find("n:\\docs\\a.txt")->digest, std::string(64, 'c'));
    EXPECT_TRUE(seals.find("N:\\Docs\\b.txt"));
    EXPECT_FALSE(seals.find("N:\\Docs\\c.txt"));
    // One document's look-up reads the same.
    EXPECT_EQ(sealOfDocument(net, "n:\\docs\\a.txt").seal, seals.find("N:\\Docs\\a.txt"));
    // A name that matches no line gives no seal, even when other names start with it.
    EXPECT_FALSE(sealOfDocument(net, "N:\\Docs").seal);
}

TEST_F(Seals, OneDocumentsLookUpTellsItFromNamesThatStartTheSame) {
    // The names a.txt,b.txt and a.txt start alike; the appended a.txt,broken line is spoilt, and
    // it might belong to a.txt, so the look-up warns with "may be the seal of".
    updateSeals(net, {seal("N:\\a.txt,b.txt", 'b'), seal("N:\\a.txt", 'a')});
    writeBytes(list(), readBytes(list()) + "N:\\a.txt,broken\r\n");
    const SealRead read = sealOfDocument(net, "N:\\A.txt");
    EXPECT_EQ(read.seal, seal("N:\\a.txt", 'a'));
    EXPECT_NE(read.problem.find("may be the seal of"), std::string::npos) << read.problem;
    EXPECT_EQ(sealOfDocument(net, "N:\\a.txt,b.txt").seal, seal("N:\\a.txt,b.txt", 'b'));
}

TEST_F(Seals, AListThatCannotBeReadGivesNoSealAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0660), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a link to a folder", [this](const fs::path& p) { fs::create_symlink(work(), p); }},
        {"a 300 MB file",
         [](const fs::path& p) {
             writeBytes(p, "");
             fs::resize_file(p, uint64_t(300) << 20);
         }},
    };
    // A list that is no regular file, or one of 300 MB, yields no seals and a problem. The next
    // update writes a regular file in its place, and symlink_status shows that even the link
    // itself was replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make(list());
        const SealList seals = SealList::read(net);
        EXPECT_TRUE(seals.seals().empty());
        EXPECT_FALSE(seals.problem().empty());
        // The next change replaces it with a list that reads.
        updateSeals(net, {seal("N:\\a.txt")});
        EXPECT_EQ(fs::symlink_status(list()).type(), fs::file_type::regular);
        EXPECT_EQ(SealList::read(net).find("N:\\a.txt"), seal("N:\\a.txt"));
        fs::remove(list());
    }
}

TEST_F(Seals, AChangeReplacesDropsAndKeepsTheRest) {
    updateSeals(net, {seal("N:\\a.txt"), seal("N:\\b.txt"), seal("N:\\c.txt")});
    writeBytes(list(), readBytes(list()) + "garbage\r\n");
    // The first set of seals is added or replaces, the second set of names is dropped, and both
    // match without regard to case. Here A.TXT replaces a.txt and moves to the end, b.txt goes,
    // and the garbage line is not kept.
    updateSeals(net, {seal("N:\\A.TXT", 'd')}, {"n:\\b.txt"});
    EXPECT_EQ(readBytes(list()), sealLine(seal("N:\\c.txt")) + "\r\n" + sealLine(seal("N:\\A.TXT", 'd')) + "\r\n");
    EXPECT_FALSE(fs::exists(work() / (std::string(kSealsFile) + kScratchSuffix)));
    updateSeals(net, {}, {"N:\\a.txt", "N:\\c.txt"});
    // Dropping the last seals removes the list file altogether.
    EXPECT_FALSE(fs::exists(list()));
}

// A list that cannot be written whole (a full share; here a file size limit) stays as it was,
// and no part-written copy is left beside it.
TEST_F(Seals, AChangeThatCannotBeWrittenLeavesTheListAsItWas) {
    updateSeals(net, {seal("N:\\a.txt")});
    const std::string before = readBytes(list());
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // SIGXFSZ is ignored so that going past the size limit makes the write fail instead of killing
    // the test.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = previous;
    // The limit is ten bytes above the current list, so any list holding a second seal cannot be
    // written whole.
    lowered.rlim_cur = before.size() + 10;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    EXPECT_THROW(updateSeals(net, {seal("N:\\b.txt")}), platform::VbError);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(readBytes(list()), before);
    EXPECT_FALSE(fs::exists(work() / (std::string(kSealsFile) + kScratchSuffix)));
}

TEST(ContentKind, DecryptedBytesAreCheckedAgainstWhatTheNamePromises) {
    using namespace std::string_literals;
    std::string noise;
    // These are fixed, repeatable bytes that must match none of the signatures checked below.
    for (int i = 0; i < 4096; ++i) noise += char((i * 2654435761u) >> 13);
    // Text with CRLF, a tab and a UTF-8 quote still has to pass as .txt.
    const std::string text = "Dear all,\r\n\tthe minutes of Monday\xE2\x80\x99s meeting follow.\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::optional<std::string> mismatch;
    } cases[] = {
        {"a.docx", "PK\x03\x04rest"s, std::nullopt},
        {"a.ODS", "PK\x05\x06"s, std::nullopt},
        {"a.docx", noise, "DOCX"},
        {"a.doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s, std::nullopt},
        {"a.xls", noise, "XLS"},
        {"a.pdf", "\r\n%PDF-1.7"s, std::nullopt},
        {"a.pdf", text, "PDF"},
        {"a.png", "\x89PNG\r\n\x1A\n"s, std::nullopt},
        {"a.jpg", "\xFF\xD8\xFF\xE0"s, std::nullopt},
        {"a.webp", "RIFF\x10\0\0\0WEBPVP8"s, std::nullopt},
        {"a.gif", noise, "GIF"},
        {"a.txt", text, std::nullopt},
        {"a.txt", "\xFF\xFEh\0i\0"s, std::nullopt},
        {"a.txt", noise, "TXT"},
        {"a.csv", "a,b\0c"s, "CSV"},
        {"a.txt", "", std::nullopt},     // a new document is empty
        {"a.xyz", noise, std::nullopt},  // a kind the check does not know
        {"no extension", noise, std::nullopt},
    };
    // The result names the promised kind in capitals when the bytes do not fit it. There is no
    // result when they fit, when the head is empty, or when the extension is unknown or missing.
    for (const Case& c : cases) EXPECT_EQ(kindMismatch(c.name, c.head), c.mismatch) << c.name;
}

}  // namespace
}  // namespace varkel::shared
