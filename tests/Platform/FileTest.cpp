/*
 * Tests the platform file layer in a scratch folder: fixed-length record files, raw files with
 * room set aside, comma-separated and line-based text reading, CR LF text writing, and copying,
 * renaming, listing and exclusive creation. It also checks the group and mode that a replacing
 * file takes. The tests use backslash paths and names that differ only in case, and read failures
 * as legacy error numbers through errorOf.
 */
#include "File.h"
#include "TestSupport.h"
#include "VbError.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <functional>

namespace varkel::platform {
namespace {

using test::errorOf;
using test::readBytes;
using test::writeBytes;
namespace fs = std::filesystem;

class Files : public test::ScratchFolder {};

TEST_F(Files, RecordsArePaddedOrCutAndMissingFilesAreCreatedEmpty) {
    // Records are 4 bytes: a short record is padded with spaces, a long one is cut, a record
    // written past the end extends the file, and a record past the end reads as empty.
    RecordFile f("data.bin", 4);
    EXPECT_EQ(f.length(), 0u);
    f.put(2, "ab");
    f.put(1, "abcdef");
    EXPECT_EQ(f.get(2), "ab  ");
    EXPECT_EQ(f.get(3), "");
    f.close();
    EXPECT_EQ(readBytes("data.bin"), "abcdab  ");
}

// Many records in one read or one write give what one record at a time gives.
TEST_F(Files, RecordsReadAndWrittenTogetherAreTheSameAsOneByOne) {
    RecordFile f("data.bin", 4);
    // An empty record becomes four spaces, and a read of five records from record 2 returns empty
    // strings for the two past the end.
    f.putRecords(2, {"ab", "abcdef", ""});
    f.put(1, "xy");
    EXPECT_EQ(readBytes("data.bin"), "xy  ab  abcd    ");
    EXPECT_EQ(f.getRecords(2, 5), (std::vector<std::string>{"ab  ", "abcd", "    ", "", ""}));
    // 13 bytes leave record 4 with only its first byte, a space.
    f.file().truncate(13);
    EXPECT_EQ(f.getRecords(3, 2), (std::vector<std::string>{"abcd", " "}));  // the last one short
}

// Room set aside for a file leaves its length alone, and what the writing did not use is given
// back at the close, also when the work stopped part-way.
TEST_F(Files, RoomSetAsideKeepsTheLengthAndIsGivenBackAtTheClose) {
    struct statfs here {};
    ASSERT_EQ(::statfs(".", &here), 0);
    // Reservation is checked only on ext4.
    if (here.f_type != EXT4_SUPER_MAGIC) GTEST_SKIP() << "room is set aside on ext4 only";
    const auto bytesOnDisk = [](const char* name) {
        struct stat st {};
        EXPECT_EQ(::stat(name, &st), 0);
        // Space on disk is counted in the 512-byte blocks that st_blocks reports.
        return static_cast<uint64_t>(st.st_blocks) * 512;
    };
    constexpr uint64_t kRoom = 8 << 20;
    {
        File f("stopped.bin", OpenMode::Random, {.ownerOnly = true});
        f.reserve(kRoom);
        EXPECT_EQ(f.length(), 0u);
        EXPECT_GE(bytesOnDisk("stopped.bin"), kRoom);
        // The end of the block closes the file through its destructor, with 5000 bytes of the 8
        // MiB used.
        f.writeAt(0, std::string(5000, 'x'));
    }
    EXPECT_EQ(fs::file_size("stopped.bin"), 5000u);
    // Less than 64 KiB on disk means the unused reserved room was released.
    EXPECT_LT(bytesOnDisk("stopped.bin"), 64u << 10);

    File f("done.bin", OpenMode::Random, {.ownerOnly = true});
    f.reserve(kRoom);
    const std::string content(3 << 20, 'y');
    f.writeAt(0, content);
    f.truncate(content.size());
    f.close();
    EXPECT_EQ(readBytes("done.bin"), content);
    // The 3 MiB of content is kept and the room beyond it is released.
    EXPECT_LT(bytesOnDisk("done.bin"), content.size() + (64 << 10));
}

TEST_F(Files, OwnerOnlyFilesAreCreatedWithMode0600) {
    { File f("secret.bin", OpenMode::Output, {.ownerOnly = true}); }
    struct stat st {};
    ASSERT_EQ(::stat("secret.bin", &st), 0);
    // Only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, FailuresCarryTheLegacyNumbers) {
    EXPECT_EQ(errorOf([] { File("missing.txt", OpenMode::Input); }), 53);
    // Backslashes separate folders, and a missing folder gives 76 rather than 53.
    EXPECT_EQ(errorOf([] { File("no\\such\\folder\\x.txt", OpenMode::Output); }), 76);
    EXPECT_EQ(errorOf([] { File("", OpenMode::Output); }), 52);
    fs::create_directory("folder");
    // Opening a folder for random access gives 75.
    EXPECT_EQ(errorOf([] { File("folder", OpenMode::Random); }), 75);
    EXPECT_EQ(errorOf([] { deleteFile("missing.txt"); }), 53);
    EXPECT_EQ(errorOf([] { TextReader("missing.txt"); }), 53);
}

// A NUL would end the name the host sees: "a\0b" must not reach the file "a".
TEST_F(Files, NameWithNulIsBadFileNameForEveryOperation) {
    const std::string bad("a\0b", 3);
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"open input", [&] { File(bad, OpenMode::Input); }},
        {"open output", [&] { File(bad, OpenMode::Output); }},
        {"open append", [&] { File(bad, OpenMode::Append); }},
        {"open random", [&] { File(bad, OpenMode::Random); }},
        {"record file", [&] { RecordFile(bad, 10); }},
        {"text reader", [&] { TextReader{bad}; }},
        {"text writer", [&] { TextWriter(bad, OpenMode::Output); }},
        {"exists", [&] { fileExists(bad); }},
        {"folder exists", [&] { folderExists(bad); }},
        {"delete", [&] { deleteFile(bad); }},
        {"copy from", [&] { copyFile(bad, "c"); }},
        {"copy to", [&] { copyFile("a", bad); }},
        {"rename from", [&] { renameFile(bad, "c"); }},
        {"rename to", [&] { renameFile("a", bad); }},
        {"replace from", [&] { replaceFile(bad, "c"); }},
        {"replace to", [&] { replaceFile("a", bad); }},
        {"length", [&] { fileLength(bad); }},
        {"exclusive create", [&] { createExclusive(bad, "x"); }},
        {"same file", [&] { sameFile(bad, "a"); }},
        {"list", [&] { listFiles(bad); }},
        {"folder of", [&] { syncFolderOf(std::string("sub\0x", 5) + "\\f"); }},
    };
    for (const auto& [name, operation] : operations) {
        // a is rewritten each round so that every operation starts from the same bytes.
        writeBytes("a", "keep me");
        EXPECT_EQ(errorOf(operation), 52) << name;
        EXPECT_EQ(readBytes("a"), "keep me") << name;
        EXPECT_FALSE(fs::exists("c")) << name;
        // No operation may change a, create c or leave a.tmp behind.
        EXPECT_FALSE(fs::exists("a.tmp")) << name;
    }
}

TEST_F(Files, TextFieldsFollowTheCommaSeparatedRules) {
    // Leading spaces are skipped, a comma or a line end ends a field, quotes let a field hold a
    // comma, and text after a closing quote up to the line end is dropped.
    writeBytes("list.txt", "  first,\"N:\\a, b.doc\"\r\nplain line\r\n\"quoted\" tail\n");
    TextReader in("list.txt");
    EXPECT_EQ(in.inputField(), "first");
    EXPECT_EQ(in.inputField(), "N:\\a, b.doc");
    EXPECT_EQ(in.inputField(), "plain line");
    EXPECT_EQ(in.inputField(), "quoted");
    EXPECT_TRUE(in.eof());
    // Reading a field past the end gives 62.
    EXPECT_EQ(errorOf([&] { in.inputField(); }), 62);
}

// Lines of every length around the sizes the reader looks at in one step, ended every way: a
// line ends at its first CR or LF, and a CR LF pair ends one line.
TEST_F(Files, LinesOfAnyLengthEndAtTheirFirstCrOrLf) {
    const char* const endings[] = {"\r\n", "\n", "\r"};
    std::string text;
    std::vector<std::string> expected;
    // 41 lengths times three endings give 123 lines, whose letters shift with the length so that
    // neighbouring lines differ.
    for (size_t length = 0; length <= 40; ++length) {
        for (const char* ending : endings) {
            std::string line;
            for (size_t i = 0; i < length; ++i) line += static_cast<char>('a' + (length + i) % 26);
            text += line + ending;
            expected.push_back(line);
        }
    }
    // A last line with no ending is still read.
    text += "last line without an end";
    expected.push_back("last line without an end");
    writeBytes("lines.txt", text);
    TextReader in("lines.txt");
    std::vector<std::string> read;
    while (!in.eof()) read.push_back(in.lineInput());
    EXPECT_EQ(read, expected);
}

TEST_F(Files, WholeLinesAndNumbers) {
    writeBytes("lines.txt", "a, b\r\n\r\nlast");
    TextReader lines("lines.txt");
    EXPECT_EQ(lines.lineInput(), "a, b");
    // Two line ends in a row give an empty line.
    EXPECT_EQ(lines.lineInput(), "");
    EXPECT_EQ(lines.lineInput(), "last");
    EXPECT_TRUE(lines.eof());

    // Spaces separate numbers on a line, a line that is not a number reads as 0, and reading past
    // the end gives 62.
    writeBytes("numbers.txt", " 20  2\r\nxxxxx\r\n7\r\n");
    TextReader numbers("numbers.txt");
    EXPECT_EQ(numbers.inputNumber(), 20);
    EXPECT_EQ(numbers.inputNumber(), 2);
    EXPECT_EQ(numbers.inputNumber(), 0);
    EXPECT_EQ(numbers.inputNumber(), 7);
    EXPECT_EQ(errorOf([&] { numbers.inputNumber(); }), 62);
}

TEST_F(Files, LinesEndInCarriageReturnAndLineFeed) {
    TextWriter out("out.txt", OpenMode::Output);
    out.printLine("one");
    out.printLine("");
    out.close();
    // Append mode writes after the lines already there.
    TextWriter more("out.txt", OpenMode::Append);
    more.printLine("two");
    more.close();
    EXPECT_EQ(readBytes("out.txt"), "one\r\n\r\ntwo\r\n");
}

TEST_F(Files, CopyRenameAndListing) {
    writeBytes("a.txt", "alpha");
    writeBytes(".hidden", "h");
    fs::create_directory("Sub");
    copyFile("a.txt", "B.txt");
    EXPECT_EQ(readBytes("B.txt"), "alpha");
    // B.txt already matches the target without regard to case, so the rename is refused with 75.
    EXPECT_EQ(errorOf([] { renameFile("a.txt", "b.TXT"); }), 75);  // the target exists
    // replaceFile overwrites the existing file and removes the source.
    replaceFile("a.txt", "b.txt");
    EXPECT_FALSE(fs::exists("a.txt"));
    // The listing skips the dot file and keeps B.txt's own spelling; Sub appears only as a folder.
    EXPECT_EQ(listFiles("."), std::vector<std::string>{"B.txt"});
    EXPECT_EQ(listFolders("."), std::vector<std::string>{"Sub"});
}

TEST_F(Files, AnExclusiveCreateSucceedsOnlyForTheFirstCaller) {
    EXPECT_TRUE(createExclusive("Guard.lck", "first"));
    // The second name matches Guard.lck without regard to case, so the call returns false and the
    // first content stays.
    EXPECT_FALSE(createExclusive("guard.LCK", "second"));
    EXPECT_EQ(readBytes("Guard.lck"), "first");
}

// A file replacing a document of a shared folder: the people who could open the document can
// open its replacement.
struct Attributes {
    mode_t mode;
    gid_t group;
};

Attributes attributesOf(const char* file) {
    struct stat st {};
    EXPECT_EQ(::stat(file, &st), 0) << file;
    // 07777 keeps the set-id and sticky bits along with the permissions.
    return {static_cast<mode_t>(st.st_mode & 07777), st.st_gid};
}

// Only root may give a file to any group; other users test the mode alone.
gid_t otherGroup() { return ::geteuid() == 0 ? ::getegid() + 4242 : ::getegid(); }

TEST_F(Files, AReplacedFileKeepsTheGroupAndModeOfTheFileItReplaces) {
    writeBytes("doc.txt", "old");
    // The document gets the other group and mode 0640, while the scratch file starts owner-only.
    ASSERT_EQ(::chown("doc.txt", static_cast<uid_t>(-1), otherGroup()), 0);
    ASSERT_EQ(::chmod("doc.txt", 0640), 0);
    {
        File scratch("doc.new", OpenMode::Output, {.ownerOnly = true});
        scratch.append("new");
    }
    // The target name differs from doc.txt in case and still matches it.
    replaceKeepingAttributes("doc.new", "DOC.TXT");
    EXPECT_EQ(readBytes("doc.txt"), "new");
    EXPECT_FALSE(fs::exists("doc.new"));
    const Attributes after = attributesOf("doc.txt");
    EXPECT_EQ(after.mode, 0640u);
    EXPECT_EQ(after.group, otherGroup());
}

TEST_F(Files, ANewFileGetsItsFoldersGroupAndNoAccessForOthers) {
    fs::create_directory("shared");
    ASSERT_EQ(::chown("shared", static_cast<uid_t>(-1), otherGroup()), 0);
    { File scratch("doc.new", OpenMode::Output, {.ownerOnly = true}); }
    replaceKeepingAttributes("doc.new", "shared\\doc.txt");
    const Attributes after = attributesOf("shared/doc.txt");
    // With no file to take attributes from, the new file takes the folder's group and read-write
    // access for owner and group only.
    EXPECT_EQ(after.mode, 0660u);
    EXPECT_EQ(after.group, otherGroup());
}

TEST_F(Files, AttributesAreNeverGivenThroughALink) {
    writeBytes("doc.txt", "d");
    ASSERT_EQ(::chmod("doc.txt", 0644), 0);
    writeBytes("target.txt", "t");
    ASSERT_EQ(::chmod("target.txt", 0600), 0);
    fs::create_symlink("target.txt", "link.new");
    // The source is a symbolic link, so the replace fails with 75 and neither the link's target
    // nor the document changes.
    EXPECT_EQ(errorOf([] { replaceKeepingAttributes("link.new", "doc.txt"); }), 75);
    EXPECT_EQ(attributesOf("target.txt").mode, 0600u);
    EXPECT_EQ(readBytes("doc.txt"), "d");
}

// Text is read to the end of the file, however its length falls against the read buffer.
TEST_F(Files, TextIsReadToTheEndOfTheFile) {
    // The sizes sit on both sides of 4096 and include 8192, along with 0, 1 and 9001.
    for (size_t size : {0, 1, 4094, 4095, 4096, 4097, 8192, 9001}) {
        SCOPED_TRACE(size);
        std::string text(size, 'x');
        // A distinct last byte shows whether the final byte was read.
        if (size > 0) text.back() = 'z';
        writeBytes("list.dat", text);
        TextReader in("list.dat");
        EXPECT_EQ(size == 0 ? std::string() : in.lineInput(), text);
        EXPECT_TRUE(in.eof());
        // holdsData is true exactly for a non-empty file.
        EXPECT_EQ(File("list.dat", OpenMode::Input).holdsData(), size > 0);
    }
}

// Only an ordinary file (or a link to one) is present; nothing else is opened into a hang.
TEST_F(Files, OnlyAnOrdinaryFileExists) {
    writeBytes("plain.dat", "x");
    fs::create_directory("folder");
    fs::create_symlink("plain.dat", "link.dat");
    fs::create_symlink("gone.dat", "broken.dat");
    ASSERT_EQ(::mkfifo("pipe.dat", 0600), 0);
    const std::pair<const char*, bool> cases[] = {
        {"plain.dat", true}, {"PLAIN.DAT", true},   {"link.dat", true},  {"missing.dat", false},
        {"folder", false},   {"broken.dat", false}, {"pipe.dat", false}, {"missing\\x.dat", false}};
    // Case-insensitive names and a link to a file count as present; a folder, a broken link, a
    // FIFO and a name under a missing folder do not.
    for (const auto& [name, exists] : cases) EXPECT_EQ(fileExists(name), exists) << name;
}

// An exclusive create is false only where something of that name is there; otherwise its
// failure is an error.
TEST_F(Files, AnExclusiveCreateThatCannotCreateIsAnError) {
    fs::create_directory("taken");
    // Anything of that name already there, even a folder, gives false.
    EXPECT_FALSE(createExclusive("taken", "x"));
    // A missing folder in the path is an error, not false.
    EXPECT_EQ(errorOf([] { createExclusive("missing\\Guard.lck", "x"); }), kPathNotFound);
}

}  // namespace
}  // namespace varkel::platform
