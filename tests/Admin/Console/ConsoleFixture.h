// A console working folder with drive N: mapped onto a scratch share, prompts that record what
// a command says and asks, and a library that records (or fails) the calls it passes on.
#pragma once

#include "Library.h"
#include "NetworkFolder.h"
#include "Prompts.h"
#include "Seals.h"
#include "SystemFiles.h"
#include "TestSupport.h"
#include "WinPath.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace varkel::admin::test {

using varkel::test::readBytes;
using varkel::test::writeBytes;

class RecordingPrompts : public shared::Prompts {
public:
    void tell(const std::string& text) override { told.push_back(text); }
    bool ask(const std::string& question, const std::string& title, Default preferred) override {
        questions.push_back(title + ": " + question);
        defaults.push_back(preferred);
        if (answers.empty()) throw std::logic_error("unexpected question: " + question);
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void clear() {
        told.clear();
        questions.clear();
        defaults.clear();
    }

    std::vector<std::string> told;
    std::vector<std::string> questions;  // "title: question"
    std::vector<Default> defaults;
    std::deque<bool> answers;
};

// Passes every call on to the real library and notes it.
class RecordingLibrary : public shared::Library {
public:
    std::vector<std::string> callsOf(std::string_view op) const {
        std::vector<std::string> args;
        for (const auto& [name, arg] : calls)
            if (name == op) args.push_back(arg);
        return args;
    }
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls) names.push_back(call.first);
        return names;
    }
    std::vector<std::pair<std::string, std::string>> calls;
    std::function<void(const std::string&)> onCall;  // runs before each call
    // A call for which this says so fails with "Disk full".
    std::function<bool(const std::string& op, const std::string& arg)> fails;

protected:
    int32_t status(shared::Operation operation, std::string& SdkArg) override {
        const std::string op(shared::nameOf(operation));
        calls.emplace_back(op, SdkArg);
        if (onCall) onCall(op);
        if (fails && fails(op, SdkArg)) return 61;
        return Library::status(operation, SdkArg);
    }
};

// Sets the real library up with `key` (as a launcher or an earlier run would have).
inline void setUpKey(const std::string& key) {
    std::string SdkArg = key;
    shared::Library().genBinaryKeys(SdkArg);
}

// The plain bytes of an encrypted document under `key`, through a scratch file in the working folder.
inline std::string plainUnder(const std::string& key, const std::string& document) {
    setUpKey(key);
    std::string command = shared::commandName(document) + " check.out";
    shared::Library().binaryFileDec(command);
    const std::string plain = readBytes("check.out");
    std::filesystem::remove("check.out");
    return plain;
}

// Writes `plain` as the document `host`, encrypted under `key`; its name as the lists hold it.
inline std::string encryptedDocument(const std::filesystem::path& host, const std::string& plain,
                                     const std::string& key) {
    writeBytes(host, plain);
    const std::string name = platform::windowsPath(host);
    setUpKey(key);
    std::string command = shared::commandName(name);
    shared::Library().binaryFileEnc(command);
    return name;
}

// A document registered in N:\Files.dat: random content of the kind its name promises, encrypted
// under `key`, sealed under it when asked (as a launcher that wrote it would have). Its name as
// the lists hold it, and its plaintext.
struct RegisteredDocument {
    std::string document;
    std::string plain;
};
inline RegisteredDocument registeredDocument(const std::filesystem::path& host, const std::string& key, bool sealed,
                                             size_t size, uint32_t seed) {
    const std::string plain = varkel::test::shapedAs(host.filename(), varkel::test::randomBytes(size, seed));
    const std::string document = encryptedDocument(host, plain, key);
    shared::appendLine("N:\\Files.dat", document);
    if (sealed) shared::updateSeals("N:\\", {shared::SealKey(key).sealOf(document, document)});
    return {document, plain};
}

class ConsoleFixture : public varkel::test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        share = mapNetworkDrive();
    }
    void TearDown() override {
        std::string none;
        shared::Library().shutDown(none);  // whatever a test left set up
        ScratchFolder::TearDown();
    }
    // A network folder N:\ with the given list files (bytes as written).
    void networkFolder(const std::string& keyDat = "", const std::string& filesDat = "",
                       const std::string& lockedDat = "") {
        writeBytes(work() / "network.dat", "N:\\\r\n");
        if (!keyDat.empty()) writeBytes(share / "key.dat", keyDat);
        if (!filesDat.empty()) writeBytes(share / "Files.dat", filesDat);
        if (!lockedDat.empty()) writeBytes(share / "Locked.dat", lockedDat);
    }

    const shared::NetworkFolder network{"N:\\"};
    std::filesystem::path share;
    RecordingPrompts prompts;
    RecordingLibrary library;
};

}  // namespace varkel::admin::test
