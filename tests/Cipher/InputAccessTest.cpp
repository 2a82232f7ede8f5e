// Documents the library may not read, or may only read: the way a share's other users leave
// them. The operations run as an ordinary user (root reads anything), in a child process.
#include "BothKeys.h"
#include "Operations.h"
#include "TestSupport.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace varkel::cipher {
namespace {

namespace fs = std::filesystem;
using test::errorOf;
using test::readBytes;
using test::writeBytes;
using Op = void (*)(ModuleState&, std::string&);

constexpr const char* kKey = "31415926";
constexpr uid_t kNobody = 65534;

class InputAccess : public test::ScratchFolder {
protected:
    // Runs `task` in a child process, as nobody when the tests run as root, and returns what it
    // reported; "" when it ended without a report.
    std::string asOrdinaryUser(const std::function<std::string()>& task) {
        fs::permissions(root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(work(), fs::perms::all);
        int report[2];
        if (::pipe(report) != 0) return "no pipe";
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                ::_exit(2);
            const std::string text = task();
            const bool written = ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::_exit(written ? 0 : 3);
        }
        ::close(report[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<size_t>(n));
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
    }
};

// An input that cannot be read fails the operation with "Permission denied" before its old
// output is deleted or emptied.
TEST_F(InputAccess, AnUnreadableInputLeavesTheOldOutputAsItWas) {
    struct Case {
        const char* name;
        Op op;
        const char* cmd;
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"VrkBinaryFileEnc", VrkBinaryFileEnc, "doc.bin old.bin", "doc.bin", "old.bin"},
        {"VrkBinaryFileDec", VrkBinaryFileDec, "doc.bin old.bin", "doc.bin", "old.bin"},
        {"VrkTextFileEnc", VrkTextFileEnc, "doc.txt", "doc.txt", "doc.enc"},
        {"VrkTextFileDec", VrkTextFileDec, "doc.enc", "doc.enc", "doc.dec"},
        {"VrkBExpandFileEnc", VrkBExpandFileEnc, "doc.bin old.bin", "doc.bin", "old.bin"},
        {"VrkBExpandFileDec", VrkBExpandFileDec, "doc.bin old.bin", "doc.bin", "old.bin"},
        {"VrkTExpandFileEnc", VrkTExpandFileEnc, "doc.txt old.bin", "doc.txt", "old.bin"},
        {"VrkTExpandFileDec", VrkTExpandFileDec, "doc.txt old.bin", "doc.txt", "old.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = asOrdinaryUser([&] {
            ModuleState m;
            test::setUpBothKeys(m, kKey);
            writeBytes(c.input, "the input");
            writeBytes(c.output, "old output");
            ::chmod(c.input, 0);
            std::string cmd = c.cmd;
            const int error = errorOf([&] { c.op(m, cmd); });
            const std::string report = std::to_string(error) + " " + readBytes(c.output);
            for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
            return report;
        });
        EXPECT_EQ(report, "70 old output");
    }
}

// A document its user may only read is still decrypted into a working copy, and encrypted to
// another file; the document itself is left as it was.
TEST_F(InputAccess, AReadOnlyDocumentIsReadWithoutWritingIt) {
    const std::string report = asOrdinaryUser([] {
        ModuleState m;
        test::setUpBothKeys(m, kKey);
        writeBytes("doc.bin", "an author's document");
        std::string cmd = "doc.bin enc.bin";
        VrkBinaryFileEnc(m, cmd);
        ::chmod("enc.bin", 0444);
        const std::string encrypted = readBytes("enc.bin");
        cmd = "enc.bin copy.bin";
        const int error = errorOf([&] { VrkBinaryFileDec(m, cmd); });
        const bool kept = readBytes("enc.bin") == encrypted;
        return std::to_string(error) + " " + readBytes("copy.bin") + (kept ? "" : " (document changed)");
    });
    EXPECT_EQ(report, "0 an author's document");
}

}  // namespace
}  // namespace varkel::cipher
