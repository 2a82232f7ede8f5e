// "Convert" of "Convert Files": the refusals, the question, the conversion of the registered
// documents to the chosen key, and a conversion cut short that the next start finishes.
#include "Commands.h"
#include "ConsoleFixture.h"
#include "Conversion.h"
#include "SystemFiles.h"

#include <map>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;
using varkel::test::randomBytes;

const std::string kOldKey = "314159265358979323";
const std::string kNewKey = "271828182845904523";
const std::string kOtherKey = "141421356237309504";

class ConvertTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        // Only key.dat is written here; Files.dat and Locked.dat exist only once a test writes
        // them, which is how the NoFilesList refusal gets its missing list.
        networkFolder(kOldKey + "\r\n");
        writeBytes(work() / "Keys.dat", kOldKey + "\r\n" + kNewKey + "\r\n" + kOtherKey + "\r\n");
    }
    // A document encrypted under the old key, named as the lists hold it.
    std::string addDocument(const fs::path& host, const std::string& bytes) {
        // The content is shaped to match the file name because an unsealed document that does not
        // decrypt under the old key into what its name promises is left unconverted rather than
        // converted.
        const std::string plain = varkel::test::shapedAs(host.filename(), bytes);
        const std::string name = encryptedDocument(host, plain, kOldKey);
        // Keyed by the name as the lists hold it, so plainUnder results can be compared directly
        // against plains[name].
        plains[name] = plain;
        return name;
    }
    // Runs through the fixture's recording library and prompts, so tests can check every library
    // call, question and message; passing std::nullopt models no key being selected.
    bool convert(const std::optional<std::string>& newKey = kNewKey, bool allowDriveC = true) {
        return convertCommand(network, library, prompts, newKey, allowDriveC);
    }

    std::map<std::string, std::string> plains;
};

class ConvertAllowTest : public ConvertTest, public ::testing::WithParamInterface<bool> {};

// The parameter decides whether documents on drive C: are converted; root()/local maps to C:, as
// the ASSERT on the name's first two letters confirms.
TEST_P(ConvertAllowTest, TheRegisteredDocumentsMoveToTheChosenKey) {
    const bool allowDriveC = GetParam();
    fs::create_directories(share / "Docs");
    fs::create_directories(root() / "local");
    const std::string a = addDocument(share / "Docs" / "a.doc", randomBytes(4100, 1));
    const std::string b = addDocument(share / "Docs" / "b c.xls", randomBytes(999, 2));
    const std::string local = addDocument(root() / "local" / "notes.txt", randomBytes(10, 3));
    ASSERT_EQ(local.substr(0, 2), "C:");
    // Four entries: a missing one and a local one among them. Allowed: 4 asked, 1 outside, 3
    // converted (gone dropped). Cleared: local is not counted, so 3 asked, no outside sentence, 2
    // converted.
    shared::writeLines("N:\\Files.dat", {a, "N:\\Docs\\gone.doc", local, b});

    // Exactly one yes is queued; RecordingPrompts throws on any further question, so this also
    // asserts only one question is asked.
    prompts.answers = {true};
    EXPECT_TRUE(convert(kNewKey, allowDriveC));
    // Before anything changes: how many will be converted, and how many lie outside N:\ (the
    // one on drive C: when it is allowed).
    EXPECT_EQ(prompts.questions,
              std::vector<std::string>{"Convert Confirm: " + std::to_string(allowDriveC ? 4 : 3) +
                                       " files in Current Files will be converted to the new key.  " +
                                       (allowDriveC ? "1 of them lies outside the network folder N:\\.  " : "") +
                                       "Are you sure you want to do this?"});
    EXPECT_EQ(prompts.defaults, std::vector<shared::Prompts::Default>{shared::Prompts::Default::No});  // Return: No
    EXPECT_EQ(prompts.told,
              std::vector<std::string>{" " + std::to_string(allowDriveC ? 3 : 2) + " files were converted."});
    EXPECT_EQ(plainUnder(kNewKey, a), plains[a]);
    EXPECT_EQ(plainUnder(kNewKey, b), plains[b]);
    // With drive C: cleared, the local document is neither converted nor touched, so it still
    // decrypts under the old key.
    EXPECT_EQ(plainUnder(allowDriveC ? kNewKey : kOldKey, local), plains[local]);
    EXPECT_FALSE(fs::exists(share / "Docs" / "gone.doc"));
    EXPECT_EQ(readBytes(share / "key.dat"), kNewKey + "\r\n");
    // The missing entry always leaves the list; the local one leaves it too when drive C: is
    // cleared, matching its exclusion from the count.
    const auto kept = allowDriveC ? std::vector<std::string>{a, local, b} : std::vector<std::string>{a, b};
    EXPECT_EQ(shared::readLines("N:\\Files.dat"), kept);
    // The conversion must leave no decryption scratch file behind in the working folder.
    EXPECT_FALSE(fs::exists(work() / "dec.tmp"));
}

INSTANTIATE_TEST_SUITE_P(DriveC, ConvertAllowTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Allowed" : "Cleared"; });

// One refusal case: the chosen key (nullopt for none), whether Files.dat is written, whether
// key.dat is kept, and the single message the console must show.
struct Refusal {
    const char* name;
    std::optional<std::string> newKey;
    bool filesList;
    bool keyFile;
    const char* message;
};

// Gives gtest the case name to print for a failing parameter instead of the raw bytes of the
// struct.
void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class ConvertRefusalTest : public ConvertTest, public ::testing::WithParamInterface<Refusal> {};

// A refusal must come before the question, before any library call, and before a journal is
// written, so nothing on the share changes.
TEST_P(ConvertRefusalTest, NothingChanges) {
    const Refusal& refusal = GetParam();
    const std::string a = addDocument(share / "a.doc", randomBytes(1500, 4));
    if (refusal.filesList) shared::writeLines("N:\\Files.dat", {a});
    if (!refusal.keyFile) fs::remove(share / "key.dat");
    const std::string encrypted = readBytes(share / "a.doc");

    EXPECT_FALSE(convert(refusal.newKey));
    EXPECT_EQ(prompts.told, std::vector<std::string>{refusal.message});
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(readBytes(share / "a.doc"), encrypted);
    EXPECT_EQ(fs::exists(share / "key.dat"), refusal.keyFile);
    EXPECT_TRUE(library.calls.empty());
    EXPECT_FALSE(fs::exists(work() / kJournalFile));
}

// Each case breaks one precondition and keeps the rest valid, so the message checked belongs to
// that precondition alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertRefusalTest,
    ::testing::Values(Refusal{"NoKeySelected", std::nullopt, true, true, "You must select the new key."},
                      Refusal{"NoFilesList", kNewKey, false, true, "There are no files to process Error."},
                      Refusal{"NoCurrentKey", kNewKey, true, false,
                              "No Key has been defined as yet, so there is nothing to convert from.  Set the current "
                              "key first."},
                      Refusal{"NewKeyNotDigits", "27182818x", true, true,
                              "The selected key is not a string of digits.  Please select another key."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// The user's lock differs from the listed name only in case; it still blocks the conversion
// because the lock list ignores case.
TEST_F(ConvertTest, ADocumentInUseStopsTheConversionUntilItIsUnlocked) {
    fs::create_directories(share / "Docs");
    const std::string a = addDocument(share / "Docs" / "a.doc", randomBytes(2100, 7));
    const std::string b = addDocument(share / "Docs" / "b.doc", randomBytes(1300, 8));
    shared::writeLines("N:\\Files.dat", {a, b});
    shared::writeLines("N:\\Locked.dat", {"n:\\docs\\B.DOC"});  // a user has it open
    // Snapshot of every file the conversion could touch, so the refusal is shown to leave each
    // byte unchanged.
    const std::map<fs::path, std::string> before = {{share / "Docs" / "a.doc", readBytes(share / "Docs" / "a.doc")},
                                                    {share / "Docs" / "b.doc", readBytes(share / "Docs" / "b.doc")},
                                                    {share / "Files.dat", readBytes(share / "Files.dat")},
                                                    {share / "Locked.dat", readBytes(share / "Locked.dat")},
                                                    {share / "key.dat", readBytes(share / "key.dat")}};

    EXPECT_FALSE(convert());
    EXPECT_EQ(prompts.told, std::vector<std::string>{
                                "A document of the network folder is in use, so the files cannot be converted to a "
                                "new key now.  Please have it closed, or unlock it under Locked Files, and try "
                                "again:\nn:\\docs\\B.DOC"});
    EXPECT_TRUE(prompts.questions.empty());
    for (const auto& [file, bytes] : before) EXPECT_EQ(readBytes(file), bytes) << file;
    EXPECT_TRUE(library.calls.empty());
    EXPECT_FALSE(fs::exists(work() / kJournalFile));

    // The administrator unlocks it under Locked Files; then the conversion goes through.
    EXPECT_TRUE(deleteLocksCommand(network, prompts, {"n:\\docs\\B.DOC"}));
    EXPECT_FALSE(shared::FilePresent("N:\\Locked.dat"));
    // clear() keeps answers; it is still empty here because the refused attempt asked nothing, and
    // one yes is queued for the retry.
    prompts.clear();
    prompts.answers = {true};
    EXPECT_TRUE(convert());
    EXPECT_EQ(prompts.told, std::vector<std::string>{" 2 files were converted."});
    EXPECT_EQ(plainUnder(kNewKey, a), plains[a]);
    EXPECT_EQ(plainUnder(kNewKey, b), plains[b]);
    EXPECT_EQ(readBytes(share / "key.dat"), kNewKey + "\r\n");
}

// Answering no must stop before any lock, journal or library call is taken.
TEST_F(ConvertTest, NoToTheQuestionChangesNothing) {
    const std::string a = addDocument(share / "a.doc", randomBytes(1700, 9));
    shared::writeLines("N:\\Files.dat", {a});
    const std::string encrypted = readBytes(share / "a.doc");
    prompts.answers = {false};
    EXPECT_FALSE(convert());
    EXPECT_EQ(prompts.questions,
              std::vector<std::string>{"Convert Confirm: 1 file in Current Files will be converted to "
                                       "the new key.  Are you sure you want to do this?"});
    EXPECT_TRUE(prompts.told.empty());
    EXPECT_EQ(readBytes(share / "a.doc"), encrypted);
    EXPECT_EQ(readBytes(share / "key.dat"), kOldKey + "\r\n");
    EXPECT_TRUE(library.calls.empty());
    EXPECT_FALSE(fs::exists(work() / kJournalFile));
    // Locks are taken only after a yes, so Locked.dat was never created.
    EXPECT_FALSE(fs::exists(share / "Locked.dat"));
}

// beginConversion locks the documents and writes the journal, but runConversion is never called,
// leaving the state a console killed just after starting a conversion would.
TEST_F(ConvertTest, AConversionCutShortIsFinishedWhenTheConsoleStarts) {
    const std::string a = addDocument(share / "a.doc", randomBytes(2000, 5));
    const std::string b = addDocument(share / "b.doc", randomBytes(3000, 6));
    shared::writeLines("N:\\Files.dat", {a, b});
    // Locked and journalled, then the console died.
    ASSERT_TRUE(beginConversion(library, "N:\\", kOldKey, kNewKey, true).journal);

    // startUp finds the journal and finishes the conversion before the console is used, then
    // reports it in one message.
    const ConsoleState state = startUp(library, prompts);
    EXPECT_EQ(prompts.told, std::vector<std::string>{"A conversion to a new key was interrupted.  It has now been "
                                                     "finished.  2 files were converted."});
    EXPECT_EQ(state.key, kNewKey);
    // The last key handed to the library is the new one, so the console continues under it.
    EXPECT_EQ(library.callsOf("VrkGenBinaryKeys").back(), kNewKey);
    EXPECT_EQ(plainUnder(kNewKey, a), plains[a]);
    EXPECT_EQ(plainUnder(kNewKey, b), plains[b]);
    // Finishing releases the conversion's locks, leaving Locked.dat absent or empty.
    EXPECT_TRUE(!fs::exists(share / "Locked.dat") || fs::file_size(share / "Locked.dat") == 0);
}

}  // namespace
}  // namespace varkel::admin::test
