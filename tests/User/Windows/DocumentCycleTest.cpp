/*
 * Drives the whole document cycle through the launcher's form: a test sets up the share and
 * working folder with the fixture's helpers, creates the form with start(), chooses a document
 * with pick() or by setting Label1, clicks Command1 and then checks what the cycle left behind.
 * The click returns only once the cycle has ended, so every check after it sees the final state of
 * the status list, the dialogs, the share's Locked.dat and Files.dat, the encrypted document and
 * the working folder. The fixture's editor appends " edited" to the working copy, which is why a
 * successful cycle decrypts to kMark + " edited". Parameterized suites cover the extension check
 * on paths, the refusal of the system's own files, and files that are not registered, which are
 * opened only after a yes.
 */
#include "LauncherFixture.h"

#include "Seals.h"
#include "SystemFileNames.h"

#include <QLineEdit>

#include <QTimer>
#include <csignal>

namespace varkel::user::test {
namespace {

using Cycle = Launcher;

TEST_F(Cycle, AnExistingDocumentIsEditedAndEncryptedBackWithNothingLeftBehind) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    // Label1 shows the Windows form of the pick: drive letter, folder and file joined with
    // backslashes.
    EXPECT_EQ(child<QLabel>(*form, "Label1")->text(), "N:\\Docs\\report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
    // The unlock takes out this document's line; it was the only one, so Locked.dat stays in place
    // with nothing in it.
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");  // the only entry: the list stays, empty
    EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\report.txt\r\n");
    EXPECT_FALSE(fs::exists(work() / "vrktemp.bin"));
    EXPECT_FALSE(fs::exists(share_ / "Docs" / "report.txt.vrknew"));
    // " edited" is 7 bytes, so the encrypted document is exactly as long as its plaintext, kMark
    // plus the edit.
    EXPECT_EQ(fs::file_size(share_ / "Docs" / "report.txt"), kMark.size() + 7);
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    // The last five status lines stay in view.
    auto* list = child<QListWidget>(*form, "List1");
    // Checks the last five items, indexes count-5 up to count-1; with 8 status lines that is items
    // 3 to 7.
    for (int i = list->count() - 5; i < list->count(); ++i)
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) << i;
    // The first line is scrolled out of view, so the list is longer than its viewport and had to
    // scroll to its end.
    EXPECT_FALSE(list->viewport()->rect().contains(list->visualItemRect(list->item(0))));

    // Command15 clears the status list.
    QTest::mouseClick(child<QPushButton>(*form, "Command15"), Qt::LeftButton);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(Cycle, ANewDocumentIsCreatedEncryptedAndRegistered) {
    auto form = start();
    auto* drive = child<QComboBox>(*form, "Drive1");
    drive->setCurrentIndex(drive->findText("N:"));
    clickItem(child<QListWidget>(*form, "Dir1"), "Docs");
    auto* label = child<QLabel>(*form, "Label1");
    auto* text = child<QLineEdit>(*form, "Text1");
    // Label1 follows each keystroke: after "me" it already shows the partial name, after "mo.txt"
    // the full one.
    QTest::keyClicks(text, "me");
    EXPECT_EQ(label->text(), "N:\\Docs\\me");
    QTest::keyClicks(text, "mo.txt");
    EXPECT_EQ(label->text(), "N:\\Docs\\memo.txt");
    EXPECT_TRUE(child<QCheckBox>(*form, "chkNew")->isChecked());
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    EXPECT_EQ(status(*form), cycleLines("memo.txt", false));
    // A new document starts as " \r\n" (a blank and a line break), and the editor's edit is
    // appended after it.
    EXPECT_EQ(decrypt(share_ / "Docs" / "memo.txt"), " \r\n edited");
    EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\memo.txt\r\n");
    const std::string memo = "N:\\Docs\\memo.txt";
    // The seal stored for a new document is the fixture key's seal over its Windows name, passed
    // as both arguments.
    EXPECT_EQ(shared::sealOfDocument("N:\\", memo).seal, shared::SealKey(kKey).sealOf(memo, memo));
    EXPECT_FALSE(fs::exists(work() / "memo.txt"));
    // After the cycle the label keeps the document, while the new-document box and the name field
    // are reset.
    EXPECT_EQ(label->text(), "N:\\Docs\\memo.txt");
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isChecked());
    EXPECT_EQ(text->text(), "");
}

// Locked.dat names the same document in capitals; the lock check ignores letter case, so the cycle
// stops at the lock.
TEST_F(Cycle, ADocumentLockedInAnotherLetterCaseIsRefusedAndNothingChanges) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    const std::string document = readBytes(share_ / "Docs" / "report.txt");
    writeBytes(share_ / "Locked.dat", "N:\\DOCS\\REPORT.TXT\r\n");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    // Only the two lock lines appear: nothing is decrypted, copied or registered after the
    // refusal.
    EXPECT_EQ(status(*form), (std::vector<std::string>{"Locking report.txt", "...Lock unsuccessful"}));
    EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kInUseMessage});
    EXPECT_EQ(readBytes(share_ / "Docs" / "report.txt"), document);
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\DOCS\\REPORT.TXT\r\n");
    EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\report.txt\r\n");
    EXPECT_FALSE(fs::exists(work() / "report.txt"));
}

TEST_F(Cycle, TheUnlockRemovesOnlyThisDocumentFromTheMiddleOfTheList) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    // The editor's script appends "N:\c.txt" with CRLF to Locked.dat while the document is open,
    // so at unlock the list reads a.txt, report.txt, c.txt. Only the middle line goes, and the
    // line written meanwhile survives, so the unlock must work from the list as it is then, not
    // from the one seen at lock time.
    writeBytes(share_ / "Locked.dat", "N:\\a.txt\r\n");
    // Another launcher locks a document while the application runs.
    writeEditor("printf 'N:\\\\c.txt\\r\\n' >> '" + (share_ / "Locked.dat").string() + "'");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(status(*form).back(), "Unlocking report.txt");
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\a.txt\r\nN:\\c.txt\r\n");
}

// Folder, file and whether the cycle goes ahead.
struct PathCase {
    // Used as the test's name suffix.
    std::string name;
    // Folders below the share's root, outermost first.
    std::vector<QString> folders;
    QString file;
    // True if the cycle is expected to run; false if the extension check refuses it.
    bool opens;
};

class Paths : public Launcher, public ::testing::WithParamInterface<PathCase> {};

TEST_P(Paths, TheExtensionCheckLooksAtTheWholePathAndBlanksStayInNames) {
    const PathCase& c = GetParam();
    fs::path host = share_;
    std::string document = "N:";
    // Builds the host path and the Windows name side by side: {"My Docs"} with "my report.txt"
    // gives share_/My Docs/my report.txt and "N:\My Docs\my report.txt".
    for (const auto& f : c.folders) {
        host /= f.toStdString();
        document += "\\" + f.toStdString();
    }
    document += "\\" + c.file.toStdString();
    encrypt(host / c.file.toStdString(), kMark);
    auto form = start();
    pick(*form, c.folders, c.file);
    EXPECT_EQ(child<QLabel>(*form, "Label1")->text().toStdString(), document);
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    if (c.opens) {
        EXPECT_EQ(status(*form), cycleLines(c.file.toStdString(), true));
        EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
        EXPECT_EQ(decrypt(host / c.file.toStdString()), kMark + " edited");
    } else {
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{kNoExtensionMessage});
        EXPECT_TRUE(status(*form).empty());
        EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
    }
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
}

// "DotInFolderOnly" opens although "notes" has no dot, because the dot in "Data.v2" counts;
// "NoDot" has none anywhere and is refused.
INSTANTIATE_TEST_SUITE_P(Launcher, Paths,
                         ::testing::Values(PathCase{"DotInFolderOnly", {"Data.v2"}, "notes", true},
                                           PathCase{"NoDot", {"Docs"}, "notes", false},
                                           PathCase{"BlanksInFolderAndName", {"My Docs"}, "my report.txt", true}),
                         [](const auto& info) { return info.param.name; });

// The key is read once the lock is held, so a conversion that ran since start-up (it cannot run
// while the document is locked) is seen before the document is decrypted.
TEST_F(Cycle, AChangedKeyIsSetUpOnceTheLockIsHeldBeforeTheDocumentIsOpened) {
    auto form = start();
    const std::string newKey = "987654321";
    // The key is changed after start(), so the form started with the old key and meets the new one
    // only during the cycle.
    writeBytes(share_ / "key.dat", newKey + "\r\n");  // the administrator converted to a new key
    encrypt(share_ / "Docs" / "report.txt", kMark, newKey);
    pick(*form, {"Docs"}, "report.txt");
    // Cleared so that calls_ records only what the click does.
    calls_.clear();
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    std::vector<std::string> expected = cycleLines("report.txt", true);
    // Inserted at index 2, right after the two lock lines, so the key is set up while the lock is
    // held and before decryption.
    expected.insert(expected.begin() + 2, "The key has changed: setting up the new key");  // after the lock
    EXPECT_EQ(status(*form), expected);
    EXPECT_EQ(calls_.front(), "VrkGenBinaryKeys");
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt", newKey), kMark + " edited");
}

// A working copy or "vrktemp.bin" of an earlier cycle, as a file or as a symbolic link to a
// file elsewhere, is neither used nor written through.
TEST_F(Cycle, LeftoversOfAnEarlierCycleAreNeitherUsedNorOverwritten) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    writeBytes(root() / "elsewhere", "left over");
    // Four rounds: a plain file, then a symbolic link to root()/elsewhere, each under the copy's
    // name and under vrktemp.bin.
    for (const bool link : {false, true}) {
        for (const std::string leftover : {"report.txt", "vrktemp.bin"}) {
            SCOPED_TRACE(leftover + (link ? " (a link)" : ""));
            if (link)
                fs::create_symlink(root() / "elsewhere", work() / leftover);
            else
                writeBytes(work() / leftover, "left over");
            // Each round gets a fresh form and an empty message list, so the single message
            // checked belongs to this round.
            dialogs_.messages.clear();
            auto form = start();
            pick(*form, {"Docs"}, "report.txt");
            QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
            ASSERT_EQ(dialogs_.messages.size(), 1u);
            EXPECT_NE(dialogs_.messages[0].find("\"" + leftover + "\""), std::string::npos) << dialogs_.messages[0];
            EXPECT_EQ(readBytes(work() / leftover), "left over");
            // The link's target is unchanged too, so nothing was written through the link.
            EXPECT_EQ(readBytes(root() / "elsewhere"), "left over");
            EXPECT_TRUE(status(*form).empty());
            EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
            // fs::remove deletes a link itself, not its target, so the next round starts with an
            // empty working folder and the target intact.
            fs::remove(work() / leftover);
        }
    }
}

TEST_F(Cycle, ANewDocumentNeverTakesAnExistingFilesPlace) {
    // The second round puts MEMO.TXT on disk; the check ignores letter case, and its message still
    // names the path as typed.
    for (const std::string existing : {"memo.txt", "MEMO.TXT"}) {
        SCOPED_TRACE(existing);
        writeBytes(share_ / "Docs" / existing, "already here");
        dialogs_.messages.clear();
        auto form = start();
        auto* drive = child<QComboBox>(*form, "Drive1");
        drive->setCurrentIndex(drive->findText("N:"));
        clickItem(child<QListWidget>(*form, "Dir1"), "Docs");
        QTest::keyClicks(child<QLineEdit>(*form, "Text1"), "memo.txt");
        QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{existsMessage("N:\\Docs\\memo.txt")});
        EXPECT_TRUE(status(*form).empty());
        EXPECT_EQ(readBytes(share_ / "Docs" / existing), "already here");
        // Nothing is locked, registered or copied before the refusal.
        EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
        EXPECT_FALSE(fs::exists(share_ / "Files.dat"));
        EXPECT_FALSE(fs::exists(work() / "memo.txt"));
        fs::remove(share_ / "Docs" / existing);
    }
}

TEST_F(Cycle, AFailedWriteBackKeepsTheWorkEncryptedAndWipesThePlaintext) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    // The document's folder goes away while the application runs.
    writeEditor("mv '" + (share_ / "Docs").string() + "' '" + (share_ / "Gone").string() + "'");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The edited work is kept next to the working copy, with ".vrk" appended, and reported in
    // Windows form.
    const std::string kept = platform::windowsPath(work() / "report.txt.vrk");
    EXPECT_NE(dialogs_.messages[0].find("kept encrypted in " + kept), std::string::npos) << dialogs_.messages[0];
    EXPECT_EQ(decrypt(work() / "report.txt.vrk"), kMark + " edited");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    EXPECT_FALSE(fs::exists(work() / "vrktemp.bin"));
    // The document under its new folder still decrypts to the unedited kMark.
    EXPECT_EQ(decrypt(share_ / "Gone" / "report.txt"), kMark);  // the document itself is whole
    // The lock taken for the document is still in Locked.dat after the failed write-back.
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "N:\\Docs\\report.txt\r\n");
}

TEST_F(Cycle, AnApplicationThatCannotStartLeavesNoPlaintextAndNoLock) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    // The Edit entry in apps.dat names a program that does not exist, so launching fails.
    writeBytes(share_ / "apps.dat", "Edit:C:\\no\\such\\program\r\n");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_NE(dialogs_.messages[0].find("could not be opened"), std::string::npos) << dialogs_.messages[0];
    // The cycle gets as far as the launch line and no further.
    EXPECT_EQ(status(*form).back(), "Launching application");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    EXPECT_FALSE(fs::exists(work() / "report.txt"));
    // The lock is released: Locked.dat is left with no lines.
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
    // VrkKillFile is called exactly once for the working copy.
    EXPECT_EQ(callsOf("VrkKillFile"), 1);
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark);
}

TEST_F(Cycle, TheWindowKeepsProcessingItsEventsDuringTheWait) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    const fs::path go = root() / "go";
    // The application only edits once the launcher has run a queued event during the wait.
    writeEditor("n=0; while [ ! -e '" + go.string() +
                "' ] && [ $n -lt 100 ]; do sleep 0.05; n=$((n+1)); done\n"
                "[ -e '" +
                go.string() + "' ] || exit 4");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    // A zero-delay timer runs only when events are processed; since the click does not return
    // before the cycle ends, the file can only appear if the window processes events while it
    // waits.
    QTimer::singleShot(0, [&] { writeBytes(go, ""); });
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
}

// The system's own files are refused by name, wherever they are picked, and nothing is touched.
class SystemFiles : public Launcher, public ::testing::WithParamInterface<std::string> {};

TEST_P(SystemFiles, AreRefusedSayingWhatTheyAre) {
    const std::string name = GetParam();
    // network.dat is looked for in the working folder; every other name is placed at the share's
    // root.
    const bool inWorkingFolder = name == "network.dat";
    const fs::path file = inWorkingFolder ? work() / name : share_ / name;
    // An existing file keeps its content; a missing one gets a one-line list so that there is
    // something whose bytes can be compared.
    if (!fs::exists(file)) writeBytes(file, "N:\\Docs\\a.txt\r\n");
    const std::string before = readBytes(file);
    auto form = start();
    if (inWorkingFolder) {
        // Files in the working folder are not reachable through pick(), so the document is set in
        // Label1 directly.
        child<QLabel>(*form, "Label1")->setText(QString::fromStdString(platform::windowsPath(file)));
    } else {
        pick(*form, {}, QString::fromStdString(name));
    }
    const std::string document = child<QLabel>(*form, "Label1")->text().toStdString();
    calls_.clear();
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    ASSERT_EQ(dialogs_.messages.size(), 1u);
    // The message is built from the label's text and the role systemFileRole gives the name.
    EXPECT_EQ(dialogs_.messages[0], systemFileMessage(document, *shared::systemFileRole(name)));
    EXPECT_NE(dialogs_.messages[0].find("one of the system's own files"), std::string::npos);
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_TRUE(status(*form).empty());
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(readBytes(file), before);
    // Locked.dat may exist only when it is the file under test; otherwise no lock was taken.
    EXPECT_TRUE(name == "Locked.dat" || !fs::exists(share_ / "Locked.dat"));
    EXPECT_TRUE(inWorkingFolder || !fs::exists(work() / name));
}

// "KEY.DAT" checks that the names are matched without regard to letter case.
INSTANTIATE_TEST_SUITE_P(Launcher, SystemFiles,
                         ::testing::Values("key.dat", "Files.dat", "Locked.dat", "apps.dat", "temp.dat", "network.dat",
                                           "Locked.lck", "Holders.dat", "Encrypt.jnl", "report.txt.vrk-scratch",
                                           "KEY.DAT"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "report.txt.vrk-scratch" becomes "report_txt_vrk_scratch".
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

// A file the network folder does not keep encrypted: outside it, or inside but not registered.
struct StrangerCase {
    // Test name suffix.
    std::string name;
    // True for a file outside the share, false for one in its Docs folder.
    bool outside;
    // The answer the dialog stub gives to the question.
    bool answer;
};

class Strangers : public Launcher, public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(Strangers, AreOpenedOnlyWhenTheUserSaysYes) {
    const StrangerCase& c = GetParam();
    const fs::path file = c.outside ? root() / "elsewhere" / "plain.txt" : share_ / "Docs" / "plain.txt";
    // Encrypted but, with Files.dat then naming only other.txt, not registered.
    encryptOnly(file, kMark);
    writeBytes(share_ / "Files.dat", "N:\\Docs\\other.txt\r\n");
    const std::string before = readBytes(file);
    dialogs_.answer = c.answer;
    auto form = start();
    if (c.outside) {
        // A file outside the share cannot be picked, so its Windows path is set in Label1.
        child<QLabel>(*form, "Label1")->setText(QString::fromStdString(platform::windowsPath(file)));
    } else {
        pick(*form, {"Docs"}, "plain.txt");
    }
    const std::string document = platform::windowsPath(file);
    calls_.clear();
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);

    // Asked exactly once, naming the file in Windows form, in all four cases.
    EXPECT_EQ(dialogs_.questions,
              std::vector<std::string>{document + " is not one of the network folder's encrypted documents."
                                                  "  Open it anyway?"});
    // On no, nothing is called, locked, registered or copied.
    if (!c.answer) {
        EXPECT_TRUE(dialogs_.messages.empty());
        EXPECT_TRUE(status(*form).empty());
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(readBytes(file), before);
        EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
        EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\other.txt\r\n");
        EXPECT_FALSE(fs::exists(work() / "plain.txt"));
        return;
    }
    EXPECT_EQ(status(*form), cycleLines("plain.txt", true));
    EXPECT_EQ(decrypt(file), kMark + " edited");
    // On yes, the file is registered by appending its Windows name after the existing entry.
    EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\Docs\\other.txt\r\n" + document + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Launcher, Strangers,
                         ::testing::Values(StrangerCase{"UnregisteredNo", false, false},
                                           StrangerCase{"UnregisteredYes", false, true},
                                           StrangerCase{"OutsideNo", true, false},
                                           StrangerCase{"OutsideYes", true, true}),
                         [](const auto& info) { return info.param.name; });

// A name with letters beyond ASCII (held in the lists' code page) reaches the application as
// the host's own name of the working copy, so its edit is the one encrypted back.
TEST_F(Cycle, ANameBeyondAsciiReachesTheApplicationAsTheHostSpellsIt) {
    encrypt(share_ / "Docs" / "\xC3\x84rger \xC5\x92uvre.txt", kMark);  // "Ärger Œuvre.txt" on the host
    // Files.dat holds the name in the lists' single-byte code page, so its bytes differ from the
    // host's UTF-8 name of the same file.
    writeBytes(share_ / "Files.dat", "N:\\Docs\\\xC4rger \x8Cuvre.txt\r\n");
    auto form = start();
    // The label is set from the UTF-8 name, as the form shows it.
    child<QLabel>(*form, "Label1")->setText(QString::fromUtf8("N:\\Docs\\\xC3\x84rger \xC5\x92uvre.txt"));
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front();
    EXPECT_EQ(decrypt(share_ / "Docs" / "\xC3\x84rger \xC5\x92uvre.txt"), kMark + " edited");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
    // The lock is released, leaving Locked.dat empty.
    EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
}

// Input that reaches the launcher's window while a document is open is dropped: a Space on
// the Clear button does not empty the status list, and a click on another application's
// button does not open the document again once the cycle has ended.
TEST_F(Cycle, InputToTheWindowDuringACycleIsDroppedNotKept) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    // Both Edit and View name the fixture's editor, so Command2 would start a cycle of its own if
    // its click were kept.
    writeBytes(share_ / "apps.dat",
               "Edit:" + platform::windowsPath(editor_) + "\r\nView:" + platform::windowsPath(editor_) + "\r\n");
    // The editor's script runs sleep 1, so the cycle lasts about a second.
    writeEditor("sleep 1");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    // At 300 ms the cycle is still waiting; a Space on Command15 and a click on Command2 arrive
    // then.
    QTimer::singleShot(300, form.get(), [&] {
        QTest::keyClick(child<QPushButton>(*form, "Command15"), Qt::Key_Space);
        QTest::mouseClick(child<QPushButton>(*form, "Command2"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    // Runs events for 200 ms after the cycle, so input held back until then would take effect
    // before the checks.
    QTest::qWait(200);  // anything kept for later would run now

    // The status list was not cleared and holds one cycle's lines only.
    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
    EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(Cycle, ARegisteredDocumentInAnotherLetterCaseIsOpenedWithoutAQuestion) {
    encryptOnly(share_ / "Docs" / "report.txt", kMark);
    // Registered in capitals, while the label names the file in mixed case.
    writeBytes(share_ / "Files.dat", "N:\\DOCS\\REPORT.TXT\r\n");
    auto form = start();
    child<QLabel>(*form, "Label1")->setText("n:\\docs\\Report.Txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    // The registration check ignores letter case, so no question is asked.
    EXPECT_TRUE(dialogs_.questions.empty());
    // The status lines use the file's name as it is on disk, not as typed.
    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    // The lists name the document as it is on disk; the registration still compares exactly.
    EXPECT_EQ(readBytes(share_ / "Files.dat"), "N:\\DOCS\\REPORT.TXT\r\nN:\\Docs\\report.txt\r\n");
}

// An editor that hands a document to its running instance unless told to wait is started with
// its wait argument: the cycle ends when the editing does, with no Finished Editing window.
TEST_F(Cycle, AnEditorThatHandsOffIsStartedWithItsWaitArgument) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    const fs::path gedit = root() / "my apps" / "gedit";
    // The script writes its arguments to ../gedit.args, which lands at root(), so it runs one
    // level below root().
    writeBytes(gedit,
               "#!/bin/sh\necho \"$@\" > ../gedit.args\n"
               "[ \"$1\" = --wait ] || exit 0\n"  // without it: handed to another instance, nothing edited here
               "printf ' edited' >> \"$2\"\n");
    ::chmod(gedit.c_str(), 0755);
    writeBytes(share_ / "apps.dat", "Edit:" + platform::windowsPath(gedit) + "\r\n");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    // The wait argument comes first, then the working copy's bare name.
    EXPECT_EQ(readBytes(root() / "gedit.args"), "--wait report.txt\n");
    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    EXPECT_TRUE(dialogs_.messages.empty());
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
}

// A program that keeps running once the document is closed (its start window left open): its
// lock file for the copy, seen and then gone, ends the editing while it still runs.
TEST_F(Cycle, AProgramThatRunsOnAfterItsLockFileWentDoesNotHoldTheCycle) {
    encrypt(share_ / "Docs" / "report.txt", kMark);
    // The script creates the ".~lock.<name>#" file, edits, removes the lock after a second,
    // records its pid, then keeps running for 30 s.
    writeBytes(editor_,
               "#!/bin/sh\n: > \".~lock.$1#\"\nprintf ' edited' >> \"$1\"\nsleep 1\nrm \".~lock.$1#\"\n"
               "echo $$ > ../app.pid\nexec sleep 30\n");
    auto form = start();
    pick(*form, {"Docs"}, "report.txt");
    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);
    // The pid file exists by the time the click returns, so the cycle ended after the lock file
    // went.
    const pid_t app = std::stoi(readBytes(root() / "app.pid"));
    // kill with signal 0 returns 0 only while the process exists, so the program was still running
    // when the cycle finished.
    EXPECT_EQ(::kill(app, 0), 0) << "the cycle waited for the program's end";
    ::kill(app, SIGKILL);
    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
    EXPECT_TRUE(plaintextInWorkingFolder().empty());
}

}  // namespace
}  // namespace varkel::user::test
