// How the console, a launcher's list calls and the many-document commands cost as the registry
// grows (bench/scale.sh runs it). The network folder is FOLDER (a local folder, or a share's
// mount), reached as N:; the working folder is WORK.
//
//   scale-bench FOLDER WORK registry DOCUMENTS [IDLE_SECONDS]
//       Files.dat with DOCUMENTS registered names and Locked.dat with 1,000 locks; prints one
//       table row: the console's start, its CPU while idle, a refresh after one changed line
//       of each list, a launcher's cycle of list calls, and Encrypt New Folder of 2,000 new
//       documents (with its cost a document).
//   scale-bench FOLDER WORK convert DOCUMENTS
//       DOCUMENTS encrypted and registered documents converted to a new key; prints the time,
//       the time a document and this process's memory high-water mark.
#include "BenchSupport.h"
#include "ConsoleContext.h"
#include "Conversion.h"
#include "FolderEncryption.h"
#include "Library.h"
#include "LockList.h"
#include "MainWindow.h"
#include "Pickers.h"
#include "SystemFiles.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;
using varkel::bench::PrintedDialogs;
using varkel::bench::seconds;
const std::string kKey = "123456789";
const std::string kNewKey = "987654321";
constexpr int kLocks = 1000;
constexpr int kNewDocuments = 2000;
constexpr int kCycles = 200;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

void writeLines(const fs::path& file, int count, const std::function<std::string(int)>& line) {
    std::string text;
    for (int i = 0; i < count; ++i) text += line(i) + "\r\n";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string registered(int i) {
    return "N:\\Archive\\" + std::to_string(2000 + i % 25) + "\\Department " + std::to_string(i % 40) + "\\document-" +
           std::to_string(i) + ".doc";
}

// N: is FOLDER, for this process alone; the working folder is WORK, with the key list.
void setUp(const fs::path& folder, const fs::path& work) {
    const fs::path config = work / "config";
    fs::create_directories(config / "varkel");
    std::ofstream(config / "varkel" / "drives") << "N: " << fs::absolute(folder).string() << "\n";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::current_path(work);
    std::ofstream("network.dat", std::ios::binary) << "N:\\\r\n";
    std::ofstream("Keys.dat", std::ios::binary) << kKey << "\r\n" << kNewKey << "\r\n";
    std::ofstream(folder / "key.dat", std::ios::binary) << kKey << "\r\n";
}

// New documents of 4 KiB in N:\<name>\, each its own content.
void makeDocuments(const fs::path& folder, const std::string& name, int count) {
    fs::create_directories(folder / name);
    for (int i = 0; i < count; ++i) {
        std::string bytes(4096, '\0');
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((i * 131 + k * 7) & 0xff);
        std::ofstream(folder / name / ("d" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
}

size_t encryptFolder(varkel::shared::Library& library, const std::string& name) {
    const std::string folder = "N:\\" + name + "\\";
    const auto plan = varkel::admin::planFolder(folder, "N:\\", varkel::shared::readLines("N:\\Files.dat"),
                                                varkel::shared::readLines("N:\\Locked.dat"));
    auto journal = varkel::admin::beginEncryption(library, "N:\\", kKey, plan.toEncrypt);
    if (!journal) throw std::runtime_error("the folder encryption did not start");
    return varkel::admin::runEncryption(library, std::move(*journal)).encrypted;
}

int registry(const fs::path& folder, int documents, int idleSeconds) {
    writeLines(folder / "Files.dat", documents, registered);
    writeLines(folder / "Locked.dat", kLocks, [](int i) { return registered(i) + ".lock"; });
    varkel::shared::Library library;
    PrintedDialogs dialogs;
    varkel::admin::Pickers pickers;
    varkel::admin::ConsoleContext context{library, dialogs, pickers, {}};

    std::unique_ptr<varkel::admin::MainWindow> window;
    const double start = seconds([&] { window = std::make_unique<varkel::admin::MainWindow>(context); });
    const double cpuBefore = cpuSeconds();
    QTimer::singleShot(idleSeconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    const double idle = (cpuSeconds() - cpuBefore) / idleSeconds;

    std::ofstream(folder / "Files.dat", std::ios::binary | std::ios::app) << "N:\\Archive\\one more.doc\r\n";
    const double filesRefresh = seconds([&] { window->Timer2_Timer(); });
    std::ofstream(folder / "Locked.dat", std::ios::binary | std::ios::app) << "N:\\Archive\\one more.doc\r\n";
    const double locksRefresh = seconds([&] { window->Timer1_Timer(); });
    window.reset();

    // A launcher's list calls of one cycle: is it registered, lock, register (when it is not
    // listed as it is spelt), unlock.
    const std::string document = "N:\\Docs\\cycle.doc";
    const double cycle =
        seconds([&] {
            for (int i = 0; i < kCycles; ++i) {
                const auto listed = varkel::shared::listedAs("N:\\Files.dat", document);
                if (varkel::shared::lockDocument("N:\\", document) != varkel::shared::LockResult::Granted)
                    throw std::runtime_error("the cycle's document is locked");
                if (listed != varkel::shared::Listed::Exactly) varkel::shared::registerDocument("N:\\", document);
                varkel::shared::unlockDocument("N:\\", document);
            }
        }) /
        kCycles;

    const std::string name = "New" + std::to_string(documents);
    makeDocuments(folder, name, kNewDocuments);
    size_t encrypted = 0;
    const double encryption = seconds([&] { encrypted = encryptFolder(library, name); });
    if (encrypted != kNewDocuments) throw std::runtime_error("not every new document was encrypted");

    std::printf("| %9d | %7.3f s | %6.2f %% | %7.1f ms | %7.1f ms | %7.2f ms | %7.2f s | %6.2f ms |\n", documents,
                start, 100 * idle, 1000 * filesRefresh, 1000 * locksRefresh, 1000 * cycle, encryption,
                1000 * encryption / kNewDocuments);
    return 0;
}

int convert(const fs::path& folder, int documents) {
    varkel::shared::Library library;
    std::ofstream(folder / "Files.dat", std::ios::binary | std::ios::trunc);
    std::ofstream(folder / "Locked.dat", std::ios::binary | std::ios::trunc);
    const std::string name = "Convert" + std::to_string(documents);
    makeDocuments(folder, name, documents);
    if (encryptFolder(library, name) != static_cast<size_t>(documents))
        throw std::runtime_error("not every document was encrypted");
    varkel::admin::ConversionResult converted;
    const double time = seconds([&] {
        auto start = varkel::admin::beginConversion(library, "N:\\", kKey, kNewKey, false);
        if (!start.journal)
            throw std::runtime_error("the conversion did not start: " + start.refusal.value_or("documents locked"));
        converted = varkel::admin::runConversion(library, std::move(*start.journal));
    });
    if (converted.converted != documents) throw std::runtime_error("not every document was converted");
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("| %9d | %8.2f s | %7.2f ms | %7.1f MB |\n", documents, time, 1000 * time / documents,
                usage.ru_maxrss / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) try {
    if (argc < 5) {
        std::cerr
            << "usage: scale-bench FOLDER WORK registry DOCUMENTS [IDLE_SECONDS] | FOLDER WORK convert DOCUMENTS\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const fs::path folder = fs::absolute(argv[1]);
    const fs::path work = fs::absolute(argv[2]);
    const std::string what = argv[3];
    const int documents = std::atoi(argv[4]);
    fs::create_directories(folder);
    fs::create_directories(work);
    setUp(folder, work);
    if (what == "registry") return registry(folder, documents, argc > 5 ? std::atoi(argv[5]) : 60);
    if (what == "convert") return convert(folder, documents);
    std::cerr << "scale-bench: unknown measurement " << what << "\n";
    return 2;
} catch (const std::exception& e) {
    std::cerr << "scale-bench: " << e.what() << "\n";
    return 1;
}
