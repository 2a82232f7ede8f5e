#include "CopyBack.h"

#include "File.h"
#include "Library.h"
#include "WinPath.h"

namespace varkel::user {
using namespace varkel::platform;

namespace {

// A name that is not taken yet: `base` + ".vrk", else with a number.
std::string freeName(const std::string& base) {
    std::string name = base + ".vrk";
    for (int n = 2; fileExists(name); ++n) name = base + "." + std::to_string(n) + ".vrk";
    return name;
}

void removeIfThere(const std::string& name) {
    if (fileExists(name)) deleteFile(name);
}

// A part written (a full disk, an unreachable share) never stays: it would pass for a copy.
void removeQuietly(const std::string& name) {
    try {
        removeIfThere(name);
    } catch (const std::exception&) {}
}

// Copies "vrktemp.bin" to `scratch`, flushed, then moves it to `target` with `move`; a copy
// that fails part-way is removed.
template <typename Move>
void copyThrough(const std::string& scratch, const std::string& target, Move move) {
    try {
        copyFile(kEncryptedResult, scratch, true);  // on the disk before it takes its place
        move(scratch, target);
    } catch (...) {
        removeQuietly(scratch);
        throw;
    }
}

}  // namespace

void encryptCopy(shared::Library& library, const std::string& copy) {
    removeIfThere(kEncryptedResult);
    std::string SdkArg = shared::commandName(copy) + " " + kEncryptedResult;
    try {
        library.binaryFileEnc(SdkArg);
    } catch (...) {
        removeQuietly(kEncryptedResult);
        throw;
    }
}

bool writeBack(const std::string& document, bool newDocument) {
    if (newDocument && fileExists(document)) return false;
    copyThrough(document + ".vrknew", document,
                [](const std::string& from, const std::string& to) { replaceKeepingAttributes(from, to); });
    syncFolderOf(document);
    deleteFile(kEncryptedResult);
    return true;
}

std::string keepEncrypted(const std::string& where) {
    const std::string kept = freeName(where);
    // Through the write-back's scratch name, which the next start removes should a crash leave it.
    copyThrough(where + ".vrknew", kept, [](const std::string& from, const std::string& to) { renameFile(from, to); });
    syncFolderOf(kept);
    deleteFile(kEncryptedResult);
    return kept;
}

void wipe(shared::Library& library, const std::string& name) {
    if (!fileExists(name)) return;
    try {
        std::string SdkArg = name;
        library.killFile(SdkArg);
    } catch (const std::exception&) {
        deleteFile(name);
    }
    if (fileExists(name)) deleteFile(name);
}

}  // namespace varkel::user
