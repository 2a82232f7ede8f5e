// Both programs started on machine A of the share: where its mount caches names and
// attributes, each says so once, naming the mount options that fix it; on a mount without
// those caches they say nothing.
#include "ShareSupport.h"

#include "Dialogs.h"
#include "Form1.h"
#include "MainWindow.h"

#include <functional>

namespace varkel::test {
namespace {

namespace fs = std::filesystem;

// Collects every message text in order. A question is recorded with an "unexpected question: "
// prefix and answered no, so a program that asks anything changes the count the test checks. A
// fatal dialog throws instead of ending the process, so it surfaces as a failure of the test.
class RecordingDialogs : public shared::Dialogs {
public:
    void message(QWidget*, const QString& text) override { messages.push_back(text.toStdString()); }
    bool askYesNo(QWidget*, const QString& text, const QString&) override {
        messages.push_back("unexpected question: " + text.toStdString());
        return false;
    }
    [[noreturn]] void fatal(QWidget*, const QString& text) override { throw std::runtime_error(text.toStdString()); }
    std::vector<std::string> messages;
};

// A program's main window, started with `dialogs` and closed again.
struct Program {
    const char* name;
    std::function<void(shared::Dialogs& dialogs)> startAndClose;
};

class StartUpWarning : public ShareTest, public ::testing::WithParamInterface<Program> {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        if (IsSkipped()) return;
        writeBytes(server() / "key.dat", "123456789\r\n");
        writeBytes(server() / "apps.dat", "Edit:C:\\bin\\true\r\n");
        fs::remove_all(machine(0).work);
        fs::create_directories(machine(0).work);
        writeBytes(machine(0).work / "network.dat", "N:\\\r\n");
        previous_ = fs::current_path();
        fs::current_path(machine(0).work);
        const char* config = std::getenv("XDG_CONFIG_HOME");
        previousConfig_ = config == nullptr ? "" : config;
        ::setenv("XDG_CONFIG_HOME", machine(0).config.c_str(), 1);
    }
    void TearDown() override {
        // previous_ is set only once SetUp has got past the skip, so a skipped test leaves the
        // working folder and environment as they were.
        if (previous_.empty()) return;
        ::setenv("XDG_CONFIG_HOME", previousConfig_.c_str(), 1);
        fs::current_path(previous_);
    }
    RecordingDialogs dialogs_;

private:
    fs::path previous_;
    std::string previousConfig_;
};

// The harness sets CACHE. "uncached" must give no message at all. Any other value must give
// exactly one message that starts with the fixed sentence and names fixOptions().
TEST_P(StartUpWarning, SaysOnceWhatTheMountLacks) {
    GetParam().startAndClose(dialogs_);
    const std::string cache = shareVariable("CACHE");
    if (cache == "uncached") {
        EXPECT_EQ(dialogs_.messages, std::vector<std::string>{});
        return;
    }
    ASSERT_EQ(dialogs_.messages.size(), 1u) << cache << ": " << ::testing::PrintToString(dialogs_.messages);
    const std::string& said = dialogs_.messages[0];
    // rfind from position 0 returns 0 only when the message starts with that sentence, so this is
    // a prefix check.
    EXPECT_EQ(said.rfind("The network folder N:\\ is mounted with client caches", 0), 0u) << said;
    EXPECT_NE(said.find("Mount it with the options " + fixOptions() + "."), std::string::npos) << said;
}

// Each entry builds its program's context from a fresh Library and the recording dialogs, then
// shows and closes the main window. The warning has to appear between construction and close.
const Program kPrograms[] = {
    {"Launcher",
     [](shared::Dialogs& dialogs) {
         shared::Library library;
         user::LauncherContext context{library, dialogs};
         user::Form1 window(context);
         window.show();
         window.close();
     }},
    {"Console",
     [](shared::Dialogs& dialogs) {
         shared::Library library;
         admin::Pickers pickers;
         admin::ConsoleContext context{library, dialogs, pickers, {}};
         admin::MainWindow window(context);
         window.show();
         window.close();
     }},
};

// Lets gtest print a failing parameter by its name rather than as raw bytes.
void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The name generator gives the test names such as
// Share/StartUpWarning.SaysOnceWhatTheMountLacks/Console.
INSTANTIATE_TEST_SUITE_P(Share, StartUpWarning, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varkel::test
