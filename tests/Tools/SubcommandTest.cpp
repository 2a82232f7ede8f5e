// The friendly vrk subcommands as separate processes, the way people run them from a shell.
#include "ChildProcess.h"
#include "KeyFiles.h"
#include "Seals.h"
#include "TestSupport.h"

namespace varkel {
namespace {

namespace fs = std::filesystem;
using test::randomBytes;
using test::readBytes;
using test::writeBytes;

using test::Outcome;
// The argument string takes shell-style single quotes, as the names with spaces below show.
Outcome run(const std::string& args) { return test::runVrk(args); }

using test::leftKeyFiles;

// Each test gets a fresh current folder and its own configuration folder for drive maps.
class VrkSubcommand : public test::ScratchFolder {};

TEST_F(VrkSubcommand, EncryptAndDecryptSeveralFilesInPlace) {
    // The sizes cover a single byte, sizes that are not round, and an empty file.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.bin", randomBytes(1, 1)},
        {"report one.doc", randomBytes(999, 2)},
        {"c.dat", randomBytes(2500, 3)},
        {"empty", ""},
    };
    for (const auto& [name, bytes] : files) writeBytes(name, bytes);

    const Outcome enc = run("encrypt --key 3141592 a.bin 'report one.doc' c.dat empty");
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.out, "");
    EXPECT_EQ(enc.err, "");
    for (const auto& [name, bytes] : files) {
        const std::string cipher = readBytes(name);
        EXPECT_EQ(cipher.size(), bytes.size()) << name;
        // Only files longer than one byte must come out changed; the one-byte and empty files are
        // checked for size alone.
        if (bytes.size() > 1) {
            EXPECT_NE(cipher, bytes) << name;
        }
    }
    // Without --keep-keys, no key file is left in the folder after the run.
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});

    const Outcome dec = run("decrypt --key 3141592 a.bin 'report one.doc' c.dat empty");
    ASSERT_EQ(dec.status, 0) << dec.err;
    for (const auto& [name, bytes] : files) EXPECT_EQ(readBytes(name), bytes) << name;
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, EncryptToANewFileLeavesTheInputAndTakesTheKeyFromAKeyFile) {
    const std::string plain = randomBytes(3500, 4);
    writeBytes("plain doc.bin", plain);
    // The key file holds two lines. Decrypting below with --key 271828 restores the plain bytes,
    // so the first line serves as the key.
    writeBytes("key.dat", "271828\r\n999\r\n");
    fs::create_directory("out dir");

    const Outcome enc = run("encrypt --key-file key.dat 'plain doc.bin' -o 'out dir/secret copy.bin'");
    ASSERT_EQ(enc.status, 0) << enc.err;
    // When -o is given, the input is left as it was.
    EXPECT_EQ(readBytes("plain doc.bin"), plain);
    const std::string cipher = readBytes("out dir/secret copy.bin");
    EXPECT_EQ(cipher.size(), plain.size());
    EXPECT_NE(cipher, plain);

    // The same key given directly gives the same bytes; another key does not undo them.
    ASSERT_EQ(run("decrypt --key 271828 'out dir/secret copy.bin' -o back.bin").status, 0);
    EXPECT_EQ(readBytes("back.bin"), plain);
    // A key one higher still exits with status 0, but gives different bytes of the same length.
    ASSERT_EQ(run("decrypt --key 271829 'out dir/secret copy.bin' -o wrong.bin").status, 0);
    EXPECT_NE(readBytes("wrong.bin"), plain);
    EXPECT_EQ(readBytes("wrong.bin").size(), plain.size());

    // An existing output is kept unless --force.
    const Outcome again = run("encrypt --key 1 'plain doc.bin' -o back.bin");
    // The refusal has status 1, prints nothing on stdout and leaves the existing back.bin
    // unchanged.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "vrk: back.bin: already exists (use --force to replace it)\n");
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(readBytes("back.bin"), plain);
    // With --force and the key file's key, the output equals the earlier cipher, so the same key
    // and input give the same bytes.
    EXPECT_EQ(run("encrypt --force --key 271828 'plain doc.bin' -o back.bin").status, 0);
    EXPECT_EQ(readBytes("back.bin"), cipher);
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, VerifyTellsEachDocumentsStateAndItsExitStatusWhetherAllAreIntact) {
    const fs::path share = mapNetworkDrive("Docs");
    const shared::SealKey key("3141592"), other("2718281");
    std::vector<shared::Seal> seals;
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc"}) {
        writeBytes(share / "Docs" / name, randomBytes(1000, 5));
        const std::string document = std::string("N:\\Docs\\") + name;
        // c.doc is sealed with the other key, which is what yields the other-key verdict.
        seals.push_back((name[0] == 'c' ? other : key).sealOf(document, document));
    }
    shared::updateSeals("N:\\", seals);
    // b.doc is changed and d.doc removed after sealing, which yields the changed and missing
    // verdicts.
    writeBytes(share / "Docs" / "b.doc", randomBytes(1000, 6));  // changed outside the system
    fs::remove(share / "Docs" / "d.doc");

    const Outcome all = run("verify --key 3141592 'N:\\Seals.dat'");
    // The status is 1 because not every document is intact. Each output line is a verdict, a tab
    // and the document name.
    EXPECT_EQ(all.status, 1) << all.err;
    EXPECT_EQ(all.out,
              "intact\tN:\\Docs\\a.doc\nchanged\tN:\\Docs\\b.doc\nother-key\tN:\\Docs\\c.doc\n"
              "missing\tN:\\Docs\\d.doc\n");
    EXPECT_EQ(all.err, "");
    // The list can also be named by its local path, and a document given in other case is found
    // but echoed as typed.
    const Outcome one = run("verify --key 3141592 " + (share / "Seals.dat").string() + " 'n:\\docs\\A.DOC'");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, "intact\tn:\\docs\\A.DOC\n");
    // -q prints nothing on stdout. e.doc has no seal, so the status is 1 even though a.doc is
    // intact.
    const Outcome unsealed = run("verify -q --key 3141592 'N:\\Seals.dat' 'N:\\Docs\\a.doc' 'N:\\Docs\\e.doc'");
    EXPECT_EQ(unsealed.status, 1);
    EXPECT_EQ(unsealed.out, "");

    // A line that is no seal is said, and spoils the verdict; a list that is not there is an error.
    writeBytes(share / "Seals.dat", readBytes(share / "Seals.dat") + "N:\\Docs\\a.doc,garbage\r\n");
    const Outcome spoilt = run("verify --key 3141592 'N:\\Seals.dat' 'N:\\Docs\\a.doc'");
    EXPECT_EQ(spoilt.status, 1);
    // The error output counts the lines that are not seals.
    EXPECT_NE(spoilt.err.find("1 line(s)"), std::string::npos) << spoilt.err;
    // A list that is not there gives status 1, while giving no list at all is a usage error with
    // status 2.
    EXPECT_EQ(run("verify --key 3141592 'N:\\None.dat'").status, 1);
    EXPECT_EQ(run("verify --key 3141592").status, 2);
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, UsageErrorsTouchNothing) {
    writeBytes("a.bin", "plain");
    // Each case pairs arguments with a fragment of the expected message. Because -1:5 starts with
    // a dash, it is taken for an option.
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"encrypt a.bin", "vrk encrypt: a key is needed"},
        {"decrypt --key 1 --key-file key.dat a.bin", "either --key or --key-file"},
        {"encrypt --key 12x4 a.bin", "decimal digits"},
        {"encrypt --key 1", "no file given"},
        {"encrypt --key 1 a.bin a.bin -o b", "-o takes exactly one FILE"},
        {"encrypt --key 1 --text a.bin", "unknown option '--text'"},
        {"text-encrypt --key 1 -o x a.bin", "unknown option '-o'"},
        {"expand-encrypt --key 1 a.bin b c", "give FILE and optionally OUT"},
        {"scramble 0:5 a.bin", "BLOCKS must be at least 1"},
        {"scramble 2:0 a.bin", "SIZE must be at least 1"},
        {"scramble 2 a.bin", "BLOCKS:SIZE"},
        {"scramble -1:5 a.bin", "unknown option"},
        {"wipe", "no file given"},
        {"shutdown now", "takes no arguments"},
        {"encrypt --key", "--key needs a value"},
    };
    // Every usage error exits with 2, names its problem, prints the usage line on stderr and
    // writes nothing on stdout.
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find("usage: vrk "), std::string::npos) << c.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.args;
    }
    // None of the usage errors touched a.bin.
    EXPECT_EQ(readBytes("a.bin"), "plain");
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, AFileThatCannotBeWorkedOnIsNamedAndTheOthersAreDone) {
    const std::string plain = randomBytes(1200, 5);
    writeBytes("good.bin", plain);
    writeBytes("plain.txt", "not a folder");
    fs::create_directory("folder");
    struct Case {
        std::string args;
        std::string line;
    };
    // Each bad name follows good.bin on one command line, and the message carries the legacy error
    // number where there is one.
    std::vector<Case> cases = {
        {"missing.doc", "vrk: missing.doc: File not found (error 53)\n"},
        {"nowhere/a.doc", "vrk: nowhere/a.doc: Path not found (error 76)\n"},
        {"plain.txt/inner.doc", "vrk: plain.txt/inner.doc: Path not found (error 76)\n"},
        {"folder", "vrk: folder: is a folder, not a file\n"},
    };
    if (::geteuid() != 0) {  // the owner of every file may read it anyway
        writeBytes("locked.doc", "secret");
        // With no permissions at all, the file cannot be opened by a user other than root.
        fs::permissions("locked.doc", fs::perms::none);
        cases.push_back({"locked.doc", "vrk: locked.doc: Permission denied (error 70)\n"});
    }
    for (const auto& c : cases) {
        const std::string before = readBytes("good.bin");
        const Outcome o = run("encrypt --key 55 good.bin " + c.args);
        EXPECT_EQ(o.status, 1) << c.args;
        EXPECT_EQ(o.err, c.line) << c.args;
        EXPECT_EQ(o.out, "") << c.args;
        // good.bin changes on every run even though the status is 1, so the files that can be
        // worked on are still done.
        EXPECT_NE(readBytes("good.bin"), before) << c.args;
        EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{}) << c.args;
    }
    // The library would have made an empty file of a missing name.
    EXPECT_FALSE(fs::exists("missing.doc"));

    // A missing key file is reported with error 53, the same way as a missing document.
    const Outcome noKeyFile = run("decrypt --key-file nokey.dat good.bin");
    EXPECT_EQ(noKeyFile.status, 1);
    EXPECT_EQ(noKeyFile.err, "vrk: nokey.dat: File not found (error 53)\n");
}

TEST_F(VrkSubcommand, KeptKeysStayUntilShutdown) {
    writeBytes("a.bin", "abc");
    ASSERT_EQ(run("encrypt --keep-keys --key 9 a.bin").status, 0);
    // --keep-keys leaves the key files in the folder until a later shutdown removes them all.
    EXPECT_TRUE(fs::exists("k1.bin"));
    EXPECT_TRUE(fs::exists("k6.dat"));
    const Outcome o = run("shutdown");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, TextFilesRoundTripBesideTheirInput) {
    fs::create_directory("notes");
    const std::string text = "First line\r\nSecond line, with ~ and \xE9\r\n";
    // The trailing byte lies outside the text alphabet. It is dropped and reported, so decrypting
    // gives back the text without it.
    writeBytes("notes/letter.txt", text + "\x01");

    const Outcome enc = run("text-encrypt --key 1618 notes/letter.txt");
    ASSERT_EQ(enc.status, 0) << enc.err;
    // The output is named beside the input, with the extension replaced by .enc.
    EXPECT_EQ(enc.out, "notes/letter.txt -> notes/letter.enc\n");
    EXPECT_EQ(enc.err, "vrk: notes/letter.txt: dropped 1 character(s) outside the text alphabet\n");
    EXPECT_NE(readBytes("notes/letter.enc"), text);

    const Outcome dec = run("text-decrypt --key 1618 notes/letter.enc");
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, "notes/letter.enc -> notes/letter.dec\n");
    EXPECT_EQ(dec.err, "");
    EXPECT_EQ(readBytes("notes/letter.dec"), text);

    // The output name is cut at the first dot, which must not lie in a folder name; an existing
    // output is kept.
    fs::create_directory("v1.2");
    writeBytes("v1.2/a.txt", "x");
    // letter.dec would decrypt to its own name, so it is refused. v1.2/a.txt is refused rather
    // than written as v1.enc.
    const struct {
        const char* args;
        const char* message;
    } refusals[] = {
        {"text-encrypt --key 1 v1.2/a.txt", "dot in a folder name"},
        {"text-encrypt --key 1 notes/letter.txt", "notes/letter.enc: already exists"},
        {"text-decrypt --key 1 notes/letter.dec", "its output would have its own name"},
    };
    for (const auto& r : refusals) {
        const Outcome o = run(r.args);
        EXPECT_EQ(o.status, 1) << r.args;
        EXPECT_NE(o.err.find(r.message), std::string::npos) << r.args << ": " << o.err;
        EXPECT_EQ(o.out, "") << r.args;
    }
    // The refused v1.2 case wrote no file cut at the folder's dot.
    EXPECT_FALSE(fs::exists("v1.enc"));
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, WipeDeletesTheFilesItIsGiven) {
    writeBytes("old 1.doc", randomBytes(2500, 6));
    writeBytes("old2.doc", "x");
    const Outcome o = run("wipe 'old 1.doc' old2.doc");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out + o.err, "");
    EXPECT_FALSE(fs::exists("old 1.doc"));
    EXPECT_FALSE(fs::exists("old2.doc"));

    // A second wipe of a deleted name fails with error 53 and creates no file.
    const Outcome missing = run("wipe old2.doc");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vrk: old2.doc: File not found (error 53)\n");
    EXPECT_FALSE(fs::exists("old2.doc"));
}

TEST_F(VrkSubcommand, ExpandedFilesRoundTrip) {
    const std::string plain = randomBytes(2100, 7);
    writeBytes("a b.bin", plain);

    ASSERT_EQ(run("expand-encrypt --key 8080 'a b.bin' 'x y.exp'").status, 0);
    EXPECT_EQ(readBytes("a b.bin"), plain);
    // The expanded file is larger than its input, and the input is kept when OUT is given.
    EXPECT_GT(readBytes("x y.exp").size(), plain.size());
    const Outcome dec = run("expand-decrypt --key 8080 'x y.exp' back.bin");
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(readBytes("back.bin"), plain);

    // Without OUT the file itself is replaced.
    ASSERT_EQ(run("expand-encrypt --key 8080 'a b.bin'").status, 0);
    // The same key and input give the same expanded bytes as the earlier run that wrote x y.exp.
    EXPECT_EQ(readBytes("a b.bin"), readBytes("x y.exp"));
    ASSERT_EQ(run("expand-decrypt --key 8080 'a b.bin'").status, 0);
    EXPECT_EQ(readBytes("a b.bin"), plain);

    writeBytes("t.txt", "Some text\r\nmore\r\n");
    // The --text form goes through the text alphabet and gives back the text exactly.
    ASSERT_EQ(run("expand-encrypt --text --key 8080 t.txt t.exp").status, 0);
    ASSERT_EQ(run("expand-decrypt --text --key 8080 t.exp t.back").status, 0);
    EXPECT_EQ(readBytes("t.back"), "Some text\r\nmore\r\n");

    // No expand.dat or conv.enc working file is left behind.
    EXPECT_FALSE(fs::exists("expand.dat"));
    EXPECT_FALSE(fs::exists("conv.enc"));
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, ScramblesUndoThemselves) {
    const std::string plain = randomBytes(25, 8);
    writeBytes("f.bin", plain);

    // 2:10 reverses each of the first two 10-byte blocks and leaves the last 5 of the 25 bytes
    // alone; a second run undoes it.
    ASSERT_EQ(run("scramble 2:10 f.bin").status, 0);
    std::string expected = plain;
    std::reverse(expected.begin(), expected.begin() + 10);
    std::reverse(expected.begin() + 10, expected.begin() + 20);
    EXPECT_EQ(readBytes("f.bin"), expected);
    ASSERT_EQ(run("scramble 2:10 f.bin").status, 0);
    EXPECT_EQ(readBytes("f.bin"), plain);

    // With one block, a size of 0 is accepted and reverses the whole file, though 2:0 is a usage
    // error. The second run restores plain for the checks that follow.
    ASSERT_EQ(run("scramble 1:0 f.bin").status, 0);
    EXPECT_EQ(readBytes("f.bin"), std::string(plain.rbegin(), plain.rend()));
    ASSERT_EQ(run("scramble 1:0 f.bin").status, 0);

    // Three blocks of 10 bytes need 30 bytes but the file has 25, so the command is refused and
    // the file is left unchanged.
    const Outcome tooMany = run("scramble 3:10 f.bin");
    EXPECT_EQ(tooMany.status, 1);
    EXPECT_EQ(tooMany.err, "vrk: f.bin: Error - Number of Blocks/BlockSize exceeds Filesize\n");
    EXPECT_EQ(readBytes("f.bin"), plain);

    const std::string big = randomBytes(3000, 9);
    writeBytes("g.bin", big);
    // With an output name the input is kept. In place, the same key gives the same bytes, and a
    // second in-place run restores the original.
    ASSERT_EQ(run("xscramble --key 4711 g.bin g.out").status, 0);
    EXPECT_EQ(readBytes("g.bin"), big);
    EXPECT_NE(readBytes("g.out"), big);
    ASSERT_EQ(run("xscramble --key 4711 g.bin").status, 0);
    EXPECT_EQ(readBytes("g.bin"), readBytes("g.out"));
    ASSERT_EQ(run("xscramble --key 4711 g.bin").status, 0);
    EXPECT_EQ(readBytes("g.bin"), big);
    EXPECT_EQ(leftKeyFiles(), std::vector<std::string>{});
}

TEST_F(VrkSubcommand, EveryCommandHasHelp) {
    const Outcome all = run("--help");
    EXPECT_EQ(all.status, 0);
    for (const char* name : {"encrypt", "decrypt", "text-encrypt", "text-decrypt", "expand-encrypt", "expand-decrypt",
                             "scramble", "xscramble", "wipe", "shutdown"}) {
        const Outcome o = run(std::string(name) + " --help");
        EXPECT_EQ(o.status, 0) << name;
        EXPECT_EQ(o.err, "") << name;
        const std::string usage = std::string("usage: vrk ") + name;
        // Each command's help begins with its usage line, followed by a space or a line end, on
        // stdout.
        EXPECT_TRUE(o.out.rfind(usage + " ", 0) == 0 || o.out.rfind(usage + "\n", 0) == 0) << o.out;
        // The overall help lists every command indented by two spaces and followed by a space.
        EXPECT_NE(all.out.find(std::string("  ") + name + ' '), std::string::npos) << name;
    }
    // The encrypt help says where the key files are written.
    EXPECT_NE(run("encrypt --help").out.find("written into the current folder"), std::string::npos);
}

}  // namespace
}  // namespace varkel
