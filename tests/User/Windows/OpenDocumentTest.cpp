// A document named on the launcher's command line, as the file manager's "Open with" starts it:
// in both path forms, with one application or several, outside the network folder or not
// registered, with bad arguments; and a second start, which hands its document to the launcher
// running in the same working folder, also after that folder's last launcher was killed.
#include "LauncherFixture.h"

#include "DocumentArgument.h"
#include "DocumentCycle.h"
#include "ProcessWaits.h"
#include "Spawn.h"

#include <cstdlib>
#include <sstream>

namespace varkel::user::test {
namespace {

using ::varkel::test::spawn;

const std::string kReport = "N:\\Docs\\report.txt";
const std::string kMemo = "N:\\Docs\\memo.txt";

std::string openWith(const std::string& document) { return "Open " + document + " with Edit?"; }

class Opening : public Launcher {
protected:
    void SetUp() override {
        Launcher::SetUp();
        encrypt(share_ / "Docs" / "report.txt", kMark);
        encrypt(share_ / "Docs" / "memo.txt", kMark);
        // Shows what it was given (in ../seen-NAME, once it has edited); report.txt waits for ../go
        // when ../hold exists.
        writeBytes(editor_,
                   "#!/bin/sh\n[ -e ../hold ] && [ \"$1\" = report.txt ] && while [ ! -e ../go ]; do sleep 0.05; done\n"
                   "cp \"$1\" ../seen.tmp\nprintf ' edited' >> \"$1\"\nmv ../seen.tmp \"../seen-$1\"\n");
        // The launchers' locks and sockets: in a runtime folder of the test's own.
        runtime_ = root() / "runtime";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) previousRuntime_ = previous;
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        for (const pid_t pid : started_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (previousRuntime_) {
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        Launcher::TearDown();
    }

    // The launcher program in the working folder; its messages and questions go to root/ERRORS.
    pid_t startProgram(const std::vector<std::string>& arguments, const std::string& errors) {
        std::vector<std::string> words = {LAUNCHER_WITH_ANSWERS};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const pid_t pid = spawn(words, root() / errors);
        started_.push_back(pid);
        return pid;
    }
    int exitOf(pid_t pid) {
        const int status = waitForExit(pid);
        std::erase(started_, pid);
        return status;
    }
    // Asks a launcher to end, as the desktop does at log-out; it ends in order.
    int endProgram(pid_t pid) {
        ::kill(pid, SIGTERM);
        return exitOf(pid);
    }
    // What a launcher said and asked, one line each (Qt's own remarks left out).
    std::string said(const std::string& errors) const {
        std::istringstream all(readBytes(root() / errors));
        std::string lines;
        for (std::string line; std::getline(all, line);)
            if (line.rfind("message: ", 0) == 0 || line.rfind("question: ", 0) == 0 || line.rfind("fatal: ", 0) == 0)
                lines += line + "\n";
        return lines;
    }

    // The cycle on Docs\NAME has come to its end: the application saw the plaintext, and the
    // document was unlocked again.
    bool cycleEnded(const std::string& name) const {
        return fs::exists(root() / ("seen-" + name)) && readBytes(share_ / "Locked.dat").empty();
    }
    void expectEditedWithNothingLeft(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            EXPECT_EQ(readBytes(root() / ("seen-" + name)), kMark) << name;
            EXPECT_EQ(decrypt(share_ / "Docs" / name), kMark + " edited") << name;
        }
        EXPECT_EQ(readBytes(share_ / "Locked.dat"), "");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(work())) {
            const std::string name = entry.path().filename();
            if (name != "network.dat" && name != "Vrkdec.dat") left.push_back(name);
        }
        EXPECT_EQ(left, std::vector<std::string>{});
    }

    fs::path runtime_;
    std::optional<std::string> previousRuntime_;
    std::vector<pid_t> started_;
};

// ---- The program started with a document ----

struct FormCase {
    std::string name;
    bool hostPath;  // as the file manager gives it, else as the lists write it
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

class StartedWithADocument : public Opening, public ::testing::WithParamInterface<FormCase> {};

TEST_P(StartedWithADocument, AsksOnceAndRunsTheCycleOnIt) {
    const std::string argument = GetParam().hostPath ? (share_ / "Docs" / "report.txt").string() : kReport;
    const pid_t launcher = startProgram({"--yes", argument}, "launcher.err");
    ASSERT_TRUE(waitFor([&] { return cycleEnded("report.txt"); })) << said("launcher.err");
    EXPECT_EQ(endProgram(launcher), 0);
    EXPECT_EQ(said("launcher.err"), "question: " + openWith(kReport) + "\n");
    expectEditedWithNothingLeft({"report.txt"});
}

INSTANTIATE_TEST_SUITE_P(Launcher, StartedWithADocument,
                         ::testing::Values(FormCase{"HostPath", true}, FormCase{"SystemPath", false}),
                         [](const auto& info) { return info.param.name; });

struct BadCase {
    std::string name;
    std::vector<std::string> arguments;  // "SHARE" stands for the share's host folder
    std::string says;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadArguments : public Opening, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadArguments, AreRefusedWithAMessageAndNothingHappens) {
    std::vector<std::string> arguments = GetParam().arguments;
    for (std::string& argument : arguments)
        if (argument.rfind("SHARE", 0) == 0) argument.replace(0, 5, share_.string());
    const pid_t launcher = startProgram(arguments, "launcher.err");
    EXPECT_EQ(exitOf(launcher), 2);
    const std::string text = said("launcher.err");
    EXPECT_EQ(text.rfind("message: ", 0), 0u) << text;
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing has been opened."), std::string::npos) << text;
    EXPECT_EQ(text.find("question: "), std::string::npos) << text;
    std::vector<std::string> inWorkingFolder;
    for (const auto& entry : fs::directory_iterator(work())) inWorkingFolder.push_back(entry.path().filename());
    EXPECT_EQ(inWorkingFolder, std::vector<std::string>{"network.dat"});  // no key was set up
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark);
}

INSTANTIATE_TEST_SUITE_P(
    Launcher, BadArguments,
    ::testing::Values(BadCase{"MissingFile", {"SHARE/Docs/gone.txt"}, "Docs/gone.txt: there is no such file."},
                      BadCase{"MissingInTheListsForm", {"N:\\Docs\\gone.txt"}, "there is no such file."},
                      BadCase{"Folder", {"N:\\Docs"}, "N:\\Docs: it is a folder."},
                      BadCase{"HostFolder", {"SHARE/Docs"}, "it is a folder."},
                      BadCase{"UnmappedDrive", {"Q:\\a.txt"}, "Q:\\a.txt: its drive or folder cannot be found"},
                      BadCase{"TwoDocuments", {kReport, kMemo}, "one document at a time, and 2 were given"}),
    [](const auto& info) { return info.param.name; });

// ---- A second start ----

TEST_F(Opening, ASecondStartHandsItsDocumentToTheBusyLauncherWhichOpensItOnceTheCycleEnds) {
    writeBytes(root() / "hold", "");
    const pid_t first = startProgram({"--yes", kReport}, "first.err");
    ASSERT_TRUE(waitFor([&] { return readBytes(share_ / "Locked.dat") == kReport + "\r\n"; })) << said("first.err");

    const pid_t second = startProgram({(share_ / "Docs" / "memo.txt").string()}, "second.err");
    EXPECT_EQ(exitOf(second), 0);
    EXPECT_EQ(said("second.err"), "");  // it neither asked nor opened anything itself
    EXPECT_FALSE(fs::exists(root() / "seen-memo.txt"));

    writeBytes(root() / "go", "");
    ASSERT_TRUE(waitFor([&] { return cycleEnded("memo.txt"); })) << said("first.err");
    EXPECT_EQ(endProgram(first), 0);
    EXPECT_EQ(said("first.err"), "question: " + openWith(kReport) + "\nquestion: " + openWith(kMemo) + "\n");
    expectEditedWithNothingLeft({"report.txt", "memo.txt"});
}

TEST_F(Opening, ALauncherKilledWithKill9DoesNotBlockTheNextStart) {
    const pid_t killed = startProgram({}, "killed.err");
    ASSERT_TRUE(waitFor([&] { return fs::exists(work() / "k1.bin"); })) << said("killed.err");
    ::kill(killed, SIGKILL);
    EXPECT_EQ(exitOf(killed), -SIGKILL);
    EXPECT_EQ(std::distance(fs::directory_iterator(runtime_), fs::directory_iterator()), 2)
        << "its lock and its socket stay behind";

    const pid_t next = startProgram({"--yes", kReport}, "next.err");
    ASSERT_TRUE(waitFor([&] { return cycleEnded("report.txt"); })) << said("next.err");
    // It listens in its turn: a start with a document hands it over, one without just knocks.
    EXPECT_EQ(exitOf(startProgram({kMemo}, "third.err")), 0) << said("third.err");
    ASSERT_TRUE(waitFor([&] { return cycleEnded("memo.txt"); })) << said("next.err");
    EXPECT_EQ(exitOf(startProgram({}, "fourth.err")), 0) << said("fourth.err");
    EXPECT_EQ(endProgram(next), 0);
    EXPECT_EQ(said("next.err"), "question: " + openWith(kReport) + "\nquestion: " + openWith(kMemo) + "\n");
    expectEditedWithNothingLeft({"report.txt", "memo.txt"});
}

// ---- The window, handed a document ----

TEST_F(Opening, NoToTheOneQuestionLeavesTheDocumentPickedAndUntouched) {
    auto form = start();
    calls_.clear();
    form->openDocument("n:\\DOCS\\Report.TXT");  // any spelling: shown as the share spells it

    EXPECT_EQ(dialogs_.questions, std::vector<std::string>{openWith(kReport)});
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark);
    EXPECT_EQ(child<QLabel>(*form, "Label1")->text().toStdString(), kReport);
    EXPECT_EQ(form->dirPath(), "N:\\Docs");
    EXPECT_EQ(child<QListWidget>(*form, "File1")->currentItem()->text(), "report.txt");
    EXPECT_FALSE(child<QCheckBox>(*form, "chkNew")->isChecked());

    QTest::mouseClick(child<QPushButton>(*form, "Command1"), Qt::LeftButton);  // as if picked
    EXPECT_EQ(status(*form), cycleLines("report.txt", true));
    EXPECT_EQ(decrypt(share_ / "Docs" / "report.txt"), kMark + " edited");
}

TEST_F(Opening, WithSeveralApplicationsTheDocumentIsShownAndTheButtonsChoose) {
    const fs::path second = root() / "my apps" / "second.sh";
    writeBytes(second, "#!/bin/sh\nprintf ' second' >> \"$1\"\n");
    ::chmod(second.c_str(), 0755);
    writeBytes(share_ / "apps.dat",
               "Edit:" + platform::windowsPath(editor_) + "\r\nOther:" + platform::windowsPath(second) + "\r\n");
    auto form = start();
    form->openDocument(kMemo);

    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
    EXPECT_EQ(child<QLabel>(*form, "Label1")->text().toStdString(), kMemo);
    QTest::mouseClick(child<QPushButton>(*form, "Command2"), Qt::LeftButton);
    EXPECT_EQ(decrypt(share_ / "Docs" / "memo.txt"), kMark + " second");
}

struct StrangerCase {
    std::string name;
    bool outside;  // outside the network folder, else inside it but not registered
};

void PrintTo(const StrangerCase& c, std::ostream* out) { *out << c.name; }

class HandedStrangers : public Opening, public ::testing::WithParamInterface<StrangerCase> {};

TEST_P(HandedStrangers, GetTheQuestionThatAPickedOneGets) {
    const fs::path file = GetParam().outside ? root() / "elsewhere" / "plain.txt" : share_ / "Docs" / "plain.txt";
    encryptOnly(file, kMark);
    const std::string files = readBytes(share_ / "Files.dat");
    const std::string before = readBytes(file);
    const std::string document = platform::windowsPath(file);
    dialogs_.answers = {true, false};  // opens it with Edit, then not as a stranger
    auto form = start();
    calls_.clear();
    form->openDocument(documentArgument(file.string()).path);

    EXPECT_EQ(dialogs_.questions, (std::vector<std::string>{openWith(document), notADocumentQuestion(document)}));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(readBytes(file), before);
    EXPECT_FALSE(fs::exists(share_ / "Locked.dat"));
    EXPECT_EQ(readBytes(share_ / "Files.dat"), files);
}

INSTANTIATE_TEST_SUITE_P(Launcher, HandedStrangers,
                         ::testing::Values(StrangerCase{"Outside", true}, StrangerCase{"Unregistered", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace varkel::user::test
