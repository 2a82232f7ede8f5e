// "Verify Files": what the report finds for each kind of document, and the two repairs it
// offers (conversion of documents under older keys of the key list, seals for unsealed ones),
// which leave every document intact under the key in force, even when killed part-way.
#include "Commands.h"
#include "ConsoleFixture.h"
#include "Conversion.h"
#include "KillPoints.h"
#include "LockList.h"
#include "Seals.h"
#include "SystemFiles.h"

#include <map>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

// The key in force, second in the key list, which is why intact documents report key number 2.
const std::string kCurrent = "314159265358979323";
// First in the key list, so documents under it report key number 1.
const std::string kOlder = "271828182845904523";
const std::string kUnknown = "141421356237309504";  // in no key list

// SetUp puts kCurrent in key.dat, writes the key list as kOlder then kCurrent, and creates the
// Docs folder on the share.
class VerifyFilesTest : public ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        networkFolder(kCurrent + "\r\n");
        writeBytes(work() / "Keys.dat", kOlder + "\r\n" + kCurrent + "\r\n");
        fs::create_directories(share / "Docs");
    }
    // A registered document under `key`, its content of the kind its name promises; sealed when asked.
    std::string add(const std::string& name, const std::string& key, bool sealed) {
        // The seed (3000 plus the count) and the identifier (count plus one) differ for each added
        // document. Its plaintext is recorded under its path so later checks can decrypt and
        // compare.
        const auto made =
            registeredDocument(share / "Docs" / name, key, sealed, 3000 + plains.size(), uint32_t(plains.size() + 1));
        plains[made.document] = made.plain;
        return made.document;
    }
    VerificationReport verify() { return verifyFilesCommand(network, library); }
    // Each document's finding, and its key's place in the key list.
    static std::map<std::string, std::pair<Finding, size_t>> findings(const VerificationReport& report) {
        // Keyed by document path, so every entry of the report must have a distinct path for the
        // map to match it.
        std::map<std::string, std::pair<Finding, size_t>> found;
        for (const VerifiedDocument& d : report.documents) found[d.document] = {d.finding, d.keyNumber};
        return found;
    }
    void expectAllIntactUnderTheCurrentKey() {
        // Every reported document must be Intact under key 2, and every added document must
        // decrypt under kCurrent to its recorded plaintext.
        for (const auto& [document, finding] : findings(verify()))
            EXPECT_EQ(finding, std::make_pair(Finding::Intact, size_t{2})) << document;
        for (const auto& [document, plain] : plains) EXPECT_EQ(plainUnder(kCurrent, document), plain) << document;
    }
    std::map<std::string, std::string> plains;
};

TEST_F(VerifyFilesTest, TheReportTellsEachDocumentsStateAndFindsTheKeyOfTheList) {
    const std::string intact = add("intact.doc", kCurrent, true);
    const std::string changed = add("changed.doc", kCurrent, true);
    // Raw text written over a sealed document makes it Changed, with no key found (0).
    writeBytes(share / "Docs" / "changed.doc", "saved straight onto the share");
    const std::string sealedOlder = add("restored.doc", kOlder, true);
    const std::string sealedUnknown = add("archive.doc", kUnknown, true);
    const std::string readable = add("old.txt", kCurrent, false);
    const std::string unsealedOlder = add("stray.doc", kOlder, false);
    const std::string noise = add("noise.pdf", kUnknown, false);
    // Listed but never created, so it is reported as Missing.
    shared::appendLine("N:\\Files.dat", "N:\\Docs\\gone.doc");
    writeBytes(share / "Files.dat", readBytes(share / "Files.dat") + "N:\\DOCS\\INTACT.DOC\r\n");  // listed twice

    const VerificationReport report = verify();
    // Eight entries: the "INTACT.DOC" line, which differs only in case, does not make a ninth.
    EXPECT_EQ(findings(report), (std::map<std::string, std::pair<Finding, size_t>>{
                                    {intact, {Finding::Intact, 2}},
                                    {changed, {Finding::Changed, 0}},
                                    {sealedOlder, {Finding::OtherKey, 1}},
                                    {sealedUnknown, {Finding::OtherKey, 0}},
                                    {readable, {Finding::Unsealed, 2}},
                                    {unsealedOlder, {Finding::Unsealed, 1}},
                                    {noise, {Finding::Unsealed, 0}},
                                    {"N:\\Docs\\gone.doc", {Finding::Missing, 0}},
                                }));
    // Grouped by the older key; both the sealed and the unsealed document under kOlder qualify.
    // The document under the unknown key has no list key to convert from.
    EXPECT_EQ(convertibleDocuments(report),
              (std::map<std::string, std::vector<std::string>>{{kOlder, {sealedOlder, unsealedOlder}}}));
    // Only unsealed documents readable under the current key can be sealed as they are.
    EXPECT_EQ(sealableDocuments(report), std::vector<std::string>{readable});
    const std::string text = reportText(report);
    EXPECT_EQ(
        text.substr(0, text.find('\n')),
        "8 documents checked: 1 intact, 1 changed outside the system, 2 under another key, 3 unsealed, 1 missing.");
    EXPECT_NE(text.find(sealedOlder + "\tunder another key, under key 1 of the key list"), std::string::npos) << text;
    EXPECT_NE(text.find(noise + "\tunsealed, under no key of the key list"), std::string::npos) << text;
    EXPECT_NE(text.find(readable + "\tunsealed, readable under the current key"), std::string::npos) << text;
    EXPECT_EQ(text.find(kOlder), std::string::npos) << "no key in the report";
    // Nothing was changed, and nothing is left in the working folder.
    EXPECT_EQ(plainUnder(kOlder, sealedOlder), plains[sealedOlder]);
    for (const char* name : {"dec.tmp", "tmp.enc"}) EXPECT_FALSE(fs::exists(work() / name)) << name;
}

TEST_F(VerifyFilesTest, ACancelReportsTheDocumentsCheckedSoFar) {
    for (const char* name : {"a.doc", "b.doc", "c.doc"}) add(name, kCurrent, true);
    const VerificationReport report =
        verifyFilesCommand(network, library, [](size_t done, size_t total) { return done < 2 && total == 3; });
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.documents.size(), 2u);
    EXPECT_NE(reportText(report).find("(cancelled before the end)"), std::string::npos);
}

TEST_F(VerifyFilesTest, TheRepairsLeaveEveryDocumentIntactUnderTheKeyInForce) {
    add("restored.doc", kOlder, true);
    add("stray.doc", kOlder, false);
    add("old.txt", kCurrent, false);
    add("intact.doc", kCurrent, true);
    const std::string files = readBytes(share / "Files.dat");
    VerificationReport report = verify();

    prompts.answers = {true};
    // The single true answer accepts the conversion question.
    EXPECT_TRUE(convertFoundCommand(network, library, prompts, report));
    ASSERT_EQ(prompts.told.size(), 1u);
    // Two files, restored.doc and stray.doc, are converted from kOlder.
    EXPECT_NE(prompts.told[0].find(" 2 files were converted."), std::string::npos) << prompts.told[0];
    // A fresh report is taken because the conversion changed the findings. Only old.txt is left
    // unsealed after it.
    EXPECT_TRUE(sealFoundCommand(network, library, prompts, verify()));
    EXPECT_EQ(prompts.told.back(), "1 document was sealed under the current key.");

    expectAllIntactUnderTheCurrentKey();
    EXPECT_EQ(readBytes(share / "Files.dat"), files);
    EXPECT_EQ(readBytes(share / "key.dat"), kCurrent + "\r\n");
    // Locked.dat is empty again, so the repairs released every lock they took.
    EXPECT_EQ(readBytes(share / "Locked.dat"), "");
    EXPECT_FALSE(fs::exists(work() / kJournalFile));
    // Nothing is left to repair, and no question is asked for nothing.
    report = verify();
    EXPECT_TRUE(convertibleDocuments(report).empty());
    EXPECT_FALSE(convertFoundCommand(network, library, prompts, report));
    EXPECT_FALSE(sealFoundCommand(network, library, prompts, report));
}

TEST_F(VerifyFilesTest, ADocumentInUseIsNotRepairedNow) {
    const std::string stray = add("stray.doc", kOlder, false);
    const std::string old = add("old.txt", kCurrent, false);
    const VerificationReport report = verify();
    // Both documents are locked after the report was made, as if by users, so the repairs find
    // them in use.
    ASSERT_EQ(shared::lockDocument("N:\\", stray), shared::LockResult::Granted);
    ASSERT_EQ(shared::lockDocument("N:\\", old), shared::LockResult::Granted);
    prompts.answers = {true};
    EXPECT_FALSE(convertFoundCommand(network, library, prompts, report));
    EXPECT_NE(prompts.told.back().find("in use"), std::string::npos) << prompts.told.back();
    EXPECT_FALSE(sealFoundCommand(network, library, prompts, report));
    EXPECT_EQ(prompts.told.back(),
              "0 documents were sealed under the current key.\n\nIn use, so not sealed now:\n" + old);
    EXPECT_EQ(plainUnder(kOlder, stray), plains[stray]);
    EXPECT_FALSE(shared::sealOfDocument("N:\\", old).seal);
    // Locks the repairs did not take stay in Locked.dat, in the order they were granted.
    EXPECT_EQ(readBytes(share / "Locked.dat"), stray + "\r\n" + old + "\r\n");
}

// Verify's conversion killed at each step and in each library call: the next start finishes it,
// every document ends intact under the key in force, none converted twice.
class KilledVerifyConversion : public VerifyFilesTest, public ::testing::WithParamInterface<killtest::KillPoint> {};

// Two documents: six steps each, then the seals, the journal's removal and the unlocking.
constexpr int kSteps = 2 * 6 + 3;
// Five library calls per document and one more, 11 in all. Together with kSteps this bounds the
// kill points tried.
constexpr int kLibraryCalls = 2 * 5 + 1;

TEST_P(KilledVerifyConversion, TheNextStartFinishesIt) {
    const std::vector<std::string> documents = {add("a.doc", kOlder, true), add("b.txt", kOlder, false)};
    const killtest::KillPoint point = GetParam();
    // The body runs in a child process killed at `point`. step() is called after each conversion
    // step so the kill can land between steps.
    ASSERT_TRUE(killtest::runInDyingChild(point, [&](shared::Library& dying, std::function<void()> step) {
        ConversionHooks hooks;
        hooks.afterStep = [&](std::string_view) { step(); };
        ConversionStart start = beginConversionOf(dying, "N:\\", kOlder, kCurrent, documents);
        runConversion(dying, std::move(*start.journal), hooks, {.workers = point.workers});
    }));
    // A journal is found only if the kill left the conversion unfinished. Otherwise there is
    // nothing to resume and the checks still must hold.
    if (auto journal = findInterruptedConversion(library)) runConversion(library, std::move(*journal));
    expectAllIntactUnderTheCurrentKey();
    // Conversion moves documents to kCurrent without changing the key in force.
    EXPECT_EQ(readBytes(share / "key.dat"), kCurrent + "\r\n");
}

// One test per kill point, named after the point so a failure names where the child died.
INSTANTIATE_TEST_SUITE_P(EveryPoint, KilledVerifyConversion,
                         ::testing::ValuesIn(killtest::everyKillPoint(kSteps, kLibraryCalls)),
                         [](const auto& info) { return killtest::killPointName(info.param); });

}  // namespace
}  // namespace varkel::admin::test
