// The command guard: one many-document command at a time across every console of a network
// folder, who holds it said to the others, and a guard left by a killed console taken over.
#include "CommandGuard.h"
#include "ConsoleFixture.h"
#include "Process.h"
#include "SystemFileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace varkel::admin::test {
namespace {

namespace fs = std::filesystem;

class CommandGuardTest : public ConsoleFixture {
protected:
    fs::path guardFile() const { return share / shared::kCommandGuardFile; }
    // Sets the guard file's stamp `seconds` into the past.
    void age(int seconds) {
        struct stat st {};
        ASSERT_EQ(::stat(guardFile().c_str(), &st), 0);
        const timespec when[2] = {{st.st_mtim.tv_sec - seconds, 0}, {st.st_mtim.tv_sec - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, guardFile().c_str(), when, 0), 0);
    }
    static int32_t deadProcess() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
};

TEST_F(CommandGuardTest, AHeldGuardTurnsAwayTheNextCommandNamingWhoHoldsIt) {
    std::string busy;
    auto held = CommandGuard::take("N:\\", "Encrypt New Folder", busy);
    ASSERT_TRUE(held);
    EXPECT_TRUE(busy.empty());
    const auto holder = parseCommandGuardLine(readBytes(guardFile()));
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->host, platform::hostName());
    EXPECT_EQ(holder->command, "Encrypt New Folder");

    EXPECT_FALSE(CommandGuard::take("N:\\", "Convert Encrypted Files to New Key", busy));
    EXPECT_EQ(busy,
              platform::userName() + " on " + platform::hostName() +
                  " is running \"Encrypt New Folder\" in the network folder (for 0 minutes).  Only one such command "
                  "can run at a time: please try again when it has finished.");
    held.reset();
    EXPECT_FALSE(fs::exists(guardFile()));
    EXPECT_TRUE(CommandGuard::take("N:\\", "Transfer Files", busy));
}

// A guard left behind is taken over when its holder's process is gone from this host, or when
// no heartbeat has refreshed it for a minute; a fresh one of another machine is not.
TEST_F(CommandGuardTest, AGuardLeftByAKilledConsoleIsTakenOver) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const struct {
        const char* name;
        CommandHolder holder;
        int agedBy;
        bool takenOver;
    } cases[] = {
        {"this host, process gone", {"ann", platform::hostName(), deadProcess(), now, "t1", "Restore Files"}, 0, true},
        {"this host, process alive",
         {"ann", platform::hostName(), ::getppid(), now, "t2", "Restore Files"},
         600,
         false},
        {"another host, fresh", {"bob", "elsewhere", 4711, now, "t3", "Transfer Files"}, 0, false},
        {"another host, silent for two minutes", {"bob", "elsewhere", 4711, now, "t4", "Transfer Files"}, 120, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(guardFile(), commandGuardLine(c.holder));
        if (c.agedBy > 0) age(c.agedBy);
        std::string busy;
        const auto taken = CommandGuard::take("N:\\", "Encrypt New Folder", busy);
        EXPECT_EQ(static_cast<bool>(taken), c.takenOver) << busy;
        if (!c.takenOver) {
            EXPECT_NE(busy.find(c.holder.user + " on " + c.holder.host), std::string::npos) << busy;
        }
        if (!taken) fs::remove(guardFile());
    }
}

TEST_F(CommandGuardTest, AGuardThatCannotBeReadIsTakenOverOnlyOnceItIsAMinuteOld) {
    for (const std::string& line : {std::string("garbage without a line end"), std::string(",,,\r\n")}) {
        writeBytes(guardFile(), line);
        std::string busy;
        EXPECT_FALSE(CommandGuard::take("N:\\", "Encrypt New Folder", busy)) << line;
        EXPECT_NE(busy.find("is running"), std::string::npos);
        age(120);
        EXPECT_TRUE(CommandGuard::take("N:\\", "Encrypt New Folder", busy)) << line;
    }
}

// The holder's heartbeat stamps the guard anew, so a long command is never taken for abandoned;
// a holder whose guard was taken over meanwhile neither refreshes nor removes the new one.
TEST_F(CommandGuardTest, TheHeartbeatKeepsTheGuardFreshAndNeverTouchesAnother) {
    std::string busy;
    auto held = CommandGuard::take("N:\\", "Encrypt New Folder", busy, {.heartbeat = std::chrono::milliseconds(50)});
    ASSERT_TRUE(held);
    age(600);
    for (int i = 0;
         i < 200 && std::chrono::file_clock::now() - fs::last_write_time(guardFile()) > std::chrono::minutes(1); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LT(std::chrono::file_clock::now() - fs::last_write_time(guardFile()), std::chrono::minutes(1));

    const std::string other = commandGuardLine({"bob", "elsewhere", 4711, 0, "other", "Transfer Files"});
    writeBytes(guardFile(), other);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.reset();
    EXPECT_EQ(readBytes(guardFile()), other);
}

TEST_F(CommandGuardTest, TheGuardIsOneOfTheSystemsOwnFiles) {
    EXPECT_EQ(shared::systemFileRole("COMMAND.LCK"), "the guard of the console's commands");
}

}  // namespace
}  // namespace varkel::admin::test
