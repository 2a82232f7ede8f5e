/*
 * Checks the shared list-file helpers in a scratch working folder. It covers presence checks that
 * also delete zero-byte files, reading a list by fields or by whole lines, CRLF writing, case
 * rules for matching, a size limit every reader enforces, and three ways of rewriting a list
 * without some entries. Several tests write one spelling of a name and read another, which shows
 * that a name reaches the same file whatever its case. Each TEST_F runs in a fresh ScratchFolder,
 * so relative names such as Files.dat never collide between tests.
 */
#include "LockList.h"
#include "SystemFiles.h"
#include "TestSupport.h"

#include <algorithm>
#include <functional>

namespace varkel::shared {
namespace {

using test::readBytes;
using test::writeBytes;
namespace fs = std::filesystem;

class SystemFiles : public test::ScratchFolder {};

TEST_F(SystemFiles, FilePresentMeansAtLeastOneByteAndLeavesNoEmptyFile) {
    EXPECT_FALSE(FilePresent("missing.dat"));
    // The presence check removes a file it finds empty, so after the check on empty.dat the file
    // no longer exists.
    EXPECT_FALSE(fs::exists("missing.dat"));
    writeBytes("empty.dat", "");
    EXPECT_FALSE(FilePresent("empty.dat"));
    EXPECT_FALSE(fs::exists("empty.dat"));
    // A file holding only a line end is two bytes long and so counts as present, yet its first
    // entry is the empty string.
    writeBytes("key.dat", "\r\n");
    EXPECT_TRUE(FilePresent("KEY.DAT"));
    EXPECT_EQ(readFirstEntry("key.dat"), "");  // present, but an empty key
}

TEST_F(SystemFiles, PresentEntriesReadAListOnlyWhenItHoldsSomething) {
    EXPECT_TRUE(presentEntries("Files.dat").empty());
    EXPECT_FALSE(fs::exists("Files.dat"));
    // presentEntries also deletes a zero-byte list, as FilePresent does.
    writeBytes("Files.dat", "");
    EXPECT_TRUE(presentEntries("Files.dat").empty());
    EXPECT_FALSE(fs::exists("Files.dat"));
    // Written as files.DAT but read as Files.dat, which shows the lookup ignores the case of the
    // name.
    writeBytes("files.DAT", "N:\\a.doc\r\nN:\\b.doc\r\n");
    EXPECT_EQ(presentEntries("Files.dat"), (std::vector<std::string>{"N:\\a.doc", "N:\\b.doc"}));
}

TEST_F(SystemFiles, NetworkPathGetsOneTrailingBackslash) {
    EXPECT_EQ(withTrailingBackslash("N:\\Shared"), "N:\\Shared\\");
    // A path that already ends in a backslash gets no second one, and an empty path becomes a lone
    // backslash.
    EXPECT_EQ(withTrailingBackslash("Z:\\"), "Z:\\");
    EXPECT_EQ(withTrailingBackslash(""), "\\");
}

TEST_F(SystemFiles, DisplayReadsFieldsWhileRewritesReadWholeLines) {
    // readEntries splits at commas and drops leading blanks, giving four entries from three lines;
    // readLines keeps each line whole.
    writeBytes("Files.dat", "N:\\a.doc\r\nN:\\b, c.doc\r\n  N:\\d.doc\r\n");
    EXPECT_EQ(readEntries("Files.dat"), (std::vector<std::string>{"N:\\a.doc", "N:\\b", "c.doc", "N:\\d.doc"}));
    EXPECT_EQ(readLines("Files.dat"), (std::vector<std::string>{"N:\\a.doc", "N:\\b, c.doc", "  N:\\d.doc"}));
}

TEST_F(SystemFiles, ListsAreWrittenWithCarriageReturnAndLineFeed) {
    writeLines("Keys.dat", {"123456789", "987654321"});
    appendLine("keys.dat", "555555555");  // one file, whatever the case of its name
    EXPECT_EQ(readBytes("Keys.dat"), "123456789\r\n987654321\r\n555555555\r\n");
    // An empty list still leaves the file in place, at zero bytes.
    writeLines("Locked.dat", {});
    EXPECT_EQ(fs::file_size("Locked.dat"), 0u);
}

// A list larger than any list can be (made by anyone who may write the share) is refused
// before it is read, by every reader, a launcher's lock among them.
TEST_F(SystemFiles, AListFarLargerThanAnyListIsRefusedUnread) {
    writeBytes("Locked.dat", "N:\\a.doc\r\n");
    // Only the size is checked, so a file one byte past kLargestList is refused even though its
    // real content is one short line.
    fs::resize_file("Locked.dat", kLargestList + 1);  // sparse: no room taken
    const std::function<void()> readers[] = {
        [] { readLines("Locked.dat"); },
        [] { readFirstEntry("Locked.dat"); },
        [] { containsLine("Locked.dat", "N:\\a.doc", Case::Ignored); },
        [] { lockDocument("", "N:\\b.doc"); },
    };
    // Each reader, lockDocument included, must fail with kPathFileAccess.
    for (const auto& read : readers) EXPECT_EQ(test::errorOf(read), platform::kPathFileAccess);
    EXPECT_FALSE(fs::exists("Locked.lck"));  // the lock's guard was let go
}

TEST_F(SystemFiles, RenamingOverLeavesAReaderTheWholeOldList) {
    writeBytes("Locked.dat", "a\r\nb\r\n");
    // The stream opens before the rewrite. RenameOver puts a new file under the name, so this open
    // stream keeps reading the old bytes.
    std::ifstream reader("Locked.dat", std::ios::binary);
    rewriteWithout("Locked.dat", "temp.dat", {"a"}, Replace::RenameOver);
    const std::string seen(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(seen, "a\r\nb\r\n");
    EXPECT_EQ(readBytes("Locked.dat"), "b\r\n");
}

TEST_F(SystemFiles, MatchingCountsCaseOnlyWhereItShould) {
    writeBytes("Locked.dat", "Z:\\DOCS\\REPORT.DOC\r\n");
    // Case::Ignored matches a line that differs only in case. A longer name such as .DOCX matches
    // under neither rule.
    EXPECT_TRUE(containsLine("Locked.dat", "Z:\\Docs\\report.doc", Case::Ignored));
    EXPECT_FALSE(containsLine("Locked.dat", "Z:\\Docs\\report.doc", Case::Exact));
    EXPECT_FALSE(containsLine("Locked.dat", "Z:\\DOCS\\REPORT.DOCX", Case::Ignored));

    // An exact line counts wherever it stands, after a line in other case too.
    writeBytes("Files.dat", "Z:\\DOCS\\REPORT.DOC\r\nZ:\\Docs\\report.doc\r\n");
    // The result is Exactly, from the second line, even though the first line already matches when
    // case is ignored.
    EXPECT_EQ(listedAs("Files.dat", "Z:\\Docs\\report.doc"), Listed::Exactly);
    EXPECT_EQ(listedAs("Files.dat", "z:\\docs\\Report.Doc"), Listed::InOtherCase);
    EXPECT_EQ(listedAs("Files.dat", "Z:\\Docs\\report.docx"), Listed::No);
}

// The hashed look-up answers as a comparison with every entry would, under either rule.
TEST(EntrySet, FindsWhatComparingWithEveryEntryFinds) {
    // The entries include high bytes, an empty entry and one with a trailing blank, so the hash
    // and sameEntry must agree on these as well.
    const std::vector<std::string> listed = {"N:\\Docs\\\xC9t\xE9.doc", "N:\\Docs\\\x8A.txt",
                                             "N:\\a\xD7"
                                             "b",
                                             "", "N:\\Docs\\report.doc "};
    const std::vector<std::string> probes = {"N:\\Docs\\\xC9t\xE9.doc",
                                             "n:\\docs\\\xE9T\xC9.DOC",
                                             "N:\\Docs\\\x9A.TXT",
                                             "N:\\a\xF7"
                                             "b",
                                             "N:\\A\xD7"
                                             "B",
                                             "",
                                             "N:\\Docs\\report.doc",
                                             "N:\\Docs\\REPORT.DOC ",
                                             "N:\\Docs\\\xC9t\xE9.do"};
    for (const Case rule : {Case::Exact, Case::Ignored}) {
        const EntrySet set(rule, listed);
        for (const std::string& probe : probes) {
            // The expected answer comes from a linear scan with sameEntry under the same rule.
            const bool scanned = std::any_of(listed.begin(), listed.end(),
                                             [&](const std::string& entry) { return sameEntry(entry, probe, rule); });
            EXPECT_EQ(set.contains(probe), scanned) << probe << (rule == Case::Exact ? " exact" : " ignoring case");
        }
    }
    // insert returns whether the entry was new. Under Case::Ignored a case variant counts as a
    // duplicate, while a longer name does not.
    EntrySet seen(Case::Ignored);
    EXPECT_TRUE(seen.insert("N:\\X.doc"));
    EXPECT_FALSE(seen.insert("n:\\x.DOC"));
    EXPECT_TRUE(seen.insert("N:\\X.doc2"));
}

TEST_F(SystemFiles, RewritingWithoutEntriesDropsEveryCopyInEveryStyle) {
    for (Replace how : {Replace::DeleteAndRename, Replace::CopyOver, Replace::RenameOver}) {
        writeBytes("Locked.dat", "a\r\nb\r\nA\r\nb\r\nc\r\n");
        // DeleteAndRename is given Locked.tmp as its temporary and the other styles get temp.dat.
        // The checks below require that neither temporary survives.
        rewriteWithout("Locked.dat", how == Replace::DeleteAndRename ? "Locked.tmp" : "temp.dat", {"b", "c"}, how);
        // Both copies of b are dropped, and the remaining lines keep their order.
        EXPECT_EQ(readBytes("Locked.dat"), "a\r\nA\r\n");
        EXPECT_FALSE(fs::exists("Locked.tmp"));
        EXPECT_FALSE(fs::exists("temp.dat"));
    }
    writeBytes("Locked.dat", "only\r\n");
    // Removing the only line leaves the list in place at zero bytes rather than deleting it.
    rewriteWithout("Locked.dat", "temp.dat", {"only"}, Replace::CopyOver);
    EXPECT_TRUE(fs::exists("Locked.dat"));
    EXPECT_EQ(fs::file_size("Locked.dat"), 0u);
}

}  // namespace
}  // namespace varkel::shared
