#include "FolderEncryption.h"

#include "CodePage.h"
#include "DocumentContent.h"
#include "DocumentPipeline.h"
#include "File.h"
#include "Journal.h"
#include "Library.h"
#include "LockList.h"
#include "MemoryFile.h"
#include "Replacement.h"
#include "Seals.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"
#include "WorkingCopies.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace varkel::admin {
using shared::commandName;
using shared::kScratchSuffix;
using shared::Library;

namespace {

const Journal kJournal(kEncryptJournalFile, "Encrypt.tmp", "Varkel folder encryption");
constexpr const char* kEncryptedTag = "encrypted";

std::string files(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

std::string leftOutParts(const FolderPlan& plan) {
    std::string text;
    const auto part = [&](const std::vector<std::string>& left, const std::string& what) {
        if (left.empty()) return;
        if (!text.empty()) text += ", ";
        text += files(left.size()) + what;
    };
    part(plan.registered, " already in Current Files");
    part(plan.systemFiles, " of the system itself");
    part(plan.links, (plan.links.size() == 1 ? " that is a link" : " that are links"));
    part(plan.sameFile, " that another name in the folder stands for too");
    part(plan.inUse, " in use");
    return text;
}

// The names in a message: each on a line of its own, the first twenty of them.
std::string namedLines(const std::vector<std::string>& names) {
    constexpr size_t kShown = 20;
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\n" + names[i];
    if (names.size() > kShown) text += "\n... and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

void stepDone(const EncryptionHooks& hooks, std::string_view step) {
    if (hooks.afterStep) hooks.afterStep(step);
}

// Encrypted documents waiting to be registered. Each change of the current-files list on a
// network share costs several round trips to the server (the guard, reading the list,
// appending), so documents are registered together: when a batch is full, when the first of
// it has waited long enough, and at the end. A document waiting here is marked in the
// journal, so a crash leaves it to be registered at the next start. A document already
// listed, in any letter case, is not registered twice.
class Registrations {
public:
    Registrations(std::string networkPath, shared::Holding holding, RegistrationBatch batch,
                  const EncryptionHooks& hooks)
        : networkPath_(std::move(networkPath)), holding_(std::move(holding)), batch_(batch), hooks_(hooks) {}

    // `seal`: the document's seal, when it could be made.
    void add(const std::string& document, std::optional<shared::Seal> seal) {
        const auto now = std::chrono::steady_clock::now();
        if (pending_.empty()) firstAt_ = now;
        pending_.push_back(document);
        if (seal) seals_.push_back(std::move(*seal));
        if (pending_.size() >= batch_.documents || now - firstAt_ >= batch_.wait) flush();
    }

    void flush() {
        if (pending_.empty()) return;
        shared::registerDocuments(networkPath_, pending_, shared::Case::Ignored);  // launchers change the list too
        stepDone(hooks_, "registered");
        // Sealed while still locked, so that no launcher opens one before its seal is there.
        shared::updateSeals(networkPath_, seals_);
        seals_.clear();
        stepDone(hooks_, "sealed");
        // Registered, they are launchers' documents now.
        shared::unlockDocumentsHeldBy(networkPath_, pending_, holding_);
        pending_.clear();
        stepDone(hooks_, "unlocked");
    }

private:
    std::string networkPath_;
    shared::Holding holding_;
    RegistrationBatch batch_;
    const EncryptionHooks& hooks_;
    std::vector<std::string> pending_;
    std::vector<shared::Seal> seals_;
    std::chrono::steady_clock::time_point firstAt_;
};

// Where the library reads a document's plain content from: a file in memory, so that the
// plaintext never reaches a disk, where the system offers one; otherwise the plain working copy,
// wiped with the library's secure deletion.
class PlainInput {
public:
    PlainInput(Library& library, bool inMemory)
        : library_(library), memory_(inMemory ? platform::MemoryFile::create() : std::nullopt) {}
    // Holds `plain` and gives the name to read it under.
    std::string hold(std::string_view plain) {
        if (!memory_) {
            writeWorkingCopy(kPlainCopy, plain);
            return kPlainCopy;
        }
        memory_->write(plain);
        return memory_->name();
    }
    void wipe() {
        if (memory_)
            memory_->wipe();
        else
            Journal::wipe(library_, kPlainCopy);
    }

private:
    Library& library_;
    std::optional<platform::MemoryFile> memory_;
};

// Its encrypted content, made from the plain content through the plain input and the
// encrypted working copy.
std::string encryptedContent(Library& library, std::string& plain, PlainInput& input, const EncryptionHooks& hooks) {
    std::string SdkArg = commandName(input.hold(plain)) + ' ' + kCipherCopy;
    platform::wipe(plain);
    stepDone(hooks, "plain copy written");
    try {
        library.binaryFileEnc(SdkArg);
    } catch (const platform::VbError& error) {
        input.wipe();
        removeWorkingCopies(library);
        throw DocumentFailed{error};
    }
    stepDone(hooks, "encrypted");
    input.wipe();
    stepDone(hooks, "plain copy wiped");
    return takeWorkingCopy(kCipherCopy);
}

void markEncrypted(EncryptionJournal& journal, size_t index, const EncryptionHooks& hooks) {
    stepDone(hooks, "written");
    kJournal.mark(kEncryptedTag, index, journal.documents[index]);
    journal.encrypted[index] = true;
    stepDone(hooks, "marked");
}

// A document that is a link, or too large to be read whole: the library encrypts it into a
// scratch file beside it → journal mark → one rename.
void encryptByName(Library& library, EncryptionJournal& journal, size_t index, const EncryptionHooks& hooks,
                   const shared::SealKey& sealKey, std::unordered_map<size_t, shared::Seal>& made) {
    const std::string& document = journal.documents[index];
    const std::string scratch = document + kScratchSuffix;
    if (platform::fileExists(scratch)) platform::deleteFile(scratch);  // an unfinished copy
    std::string SdkArg = commandName(document) + ' ' + commandName(scratch);
    try {
        library.binaryFileEnc(SdkArg);
    } catch (const platform::VbError& error) {
        if (platform::fileExists(scratch)) platform::deleteFile(scratch);
        throw DocumentFailed{error};
    }
    stepDone(hooks, "encrypted");
    prepareReplacement(scratch);
    made.insert_or_assign(index, sealKey.sealOf(document, scratch));
    markEncrypted(journal, index, hooks);
    replaceDocument(scratch, document);
    stepDone(hooks, "replaced");
}

}  // namespace

FolderPlan planFolder(const std::string& folder, const std::string& networkPath,
                      const std::vector<std::string>& currentFiles, const std::vector<std::string>& locked) {
    FolderPlan plan;
    const std::string named = shared::withTrailingBackslash(platform::canonicalPath(folder, networkPath).path);
    // Compared without regard to case, as the file system does.
    const shared::EntrySet registered(shared::Case::Ignored, currentFiles);
    const shared::EntrySet lockedNow(shared::Case::Ignored, locked);
    std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> planned;
    for (const platform::FolderFile& file : platform::listFolderFiles(folder)) {
        const std::string path = named + file.name;
        if (shared::isSystemFileName(file.name))
            plan.systemFiles.push_back(path);
        else if (file.link)  // it may lead anywhere: outside the folder, to another's files
            plan.links.push_back(path);
        else if (registered.contains(path))
            plan.registered.push_back(path);
        else if (lockedNow.contains(path))
            plan.inUse.push_back(path);
        else if (!planned.insert(file.identity).second)
            plan.sameFile.push_back(path);
        else {
            plan.toEncrypt.push_back(path);
        }
    }
    return plan;
}

bool insideNetworkFolder(const std::string& folder, const std::string& networkPath) {
    const platform::CanonicalPath canonical = platform::canonicalPath(folder, networkPath);
    return canonical.inside || canonical.path == platform::canonicalPath(networkPath, networkPath).path;
}

std::string outsideNetworkFolderMessage(const std::string& folder, const std::string& networkPath) {
    return folder + " is not inside the network folder " + networkPath +
           ".  Only folders inside the network folder can be encrypted: documents outside it cannot be opened "
           "through the launchers.  Nothing has been encrypted.";
}

std::string leftOutNote(const FolderPlan& plan) {
    const std::string parts = leftOutParts(plan);
    return parts.empty() ? std::string() : " (left out: " + parts + ")";
}

std::string nothingToEncryptMessage(const std::string& folder, const FolderPlan& plan) {
    const std::string parts = leftOutParts(plan);
    return "There is nothing left to encrypt in " + folder + "." +
           (parts.empty() ? std::string("  It holds no files.") : "  Left out: " + parts + ".");
}

std::string encryptedMessage(const std::string& folder, const EncryptionResult& result, const FolderPlan& plan) {
    const std::string parts = leftOutParts(plan);
    std::string text = files(result.encrypted) + " in " + folder + (result.encrypted == 1 ? " was" : " were") +
                       " encrypted and added to Current Files." +
                       (parts.empty() ? std::string() : "  Left out: " + parts + ".");
    if (!result.failed.empty()) {
        const size_t n = result.failed.size();
        text += "\n\n" + files(n) + (n == 1 ? " could not be encrypted and was" : " could not be encrypted and were") +
                " left as " + (n == 1 ? "it was" : "they were") + ":" + namedLines(result.failed);
    }
    return text;
}

std::optional<EncryptionJournal> beginEncryption(Library& library, const std::string& networkPath,
                                                 const std::string& key, std::vector<std::string> documents,
                                                 std::vector<std::string>* inUse) {
    // Locked all at once; those a launcher locked since the plan are left out.
    std::vector<std::string> locked;
    documents = shared::lockThoseFree(networkPath, std::move(documents), locked);
    if (inUse != nullptr) inUse->insert(inUse->end(), locked.begin(), locked.end());
    if (documents.empty()) return std::nullopt;
    EncryptionJournal journal{networkPath, key, {}, documents, std::vector<bool>(documents.size(), false)};
    if (const auto holding = shared::holdingOf(networkPath, documents.front())) journal.holding = *holding;
    std::vector<std::pair<std::string, std::string>> lines = {
        {"network", networkPath},
        {"key", key},
        {"holder", journal.holding.host + ' ' + std::to_string(journal.holding.pid) + ' ' +
                       std::to_string(journal.holding.began)}};
    for (const auto& document : documents) lines.emplace_back("document", document);
    try {
        kJournal.write(library, lines);
    } catch (...) {
        shared::unlockDocumentsHeldBy(networkPath, documents, journal.holding);  // nothing else has changed
        throw;
    }
    return journal;
}

EncryptionResult runEncryption(Library& library, EncryptionJournal journal, const EncryptionHooks& hooks,
                               const EncryptionOptions& options) {
    removeWorkingCopies(library);  // plaintext a killed run left behind
    shared::LibraryKey key(library);
    key.use(journal.key);
    Registrations registrations(journal.networkPath, journal.holding, options.registrations, hooks);
    EncryptionResult result;
    size_t& encrypted = result.encrypted;
    const auto progress = [&](size_t index) {
        if (hooks.progress) hooks.progress(index + 1, journal.documents[index]);
    };
    const shared::SealKey sealKey(journal.key);
    std::unordered_map<size_t, shared::Seal> made;  // the seals of the documents encrypted in this run
    const auto sealOf = [&](size_t index) -> std::optional<shared::Seal> {
        if (const auto found = made.find(index); found != made.end()) return found->second;
        try {  // encrypted by an interrupted run: sealed from its bytes, which it still holds locked
            return sealKey.sealOf(journal.documents[index], journal.documents[index]);
        } catch (const platform::VbError&) {
            return std::nullopt;  // unsealed: launchers check it by its content
        }
    };
    // Documents an interrupted run finished: a copy may still wait beside one.
    std::vector<size_t> order;
    for (size_t i = 0; i < journal.documents.size(); ++i) {
        if (!journal.encrypted[i]) {
            order.push_back(i);
            continue;
        }
        progress(i);
        completeReplacement(journal.documents[i]);
        registrations.add(journal.documents[i], sealOf(i));
        ++encrypted;
    }
    PlainInput input(library, options.plainInMemory);
    PipelineSteps steps;
    steps.newContent = [&](size_t index, std::string& plain) {
        progress(index);
        std::string encrypted = encryptedContent(library, plain, input, hooks);
        made.insert_or_assign(index, sealKey.sealOfBytes(journal.documents[index], encrypted));
        return encrypted;
    };
    steps.byName = [&](size_t index) {
        progress(index);
        encryptByName(library, journal, index, hooks, sealKey, made);
    };
    steps.written = [&](size_t index) { markEncrypted(journal, index, hooks); };
    steps.placed = [&](size_t) { stepDone(hooks, "replaced"); };
    steps.finished = [&](size_t index) {
        registrations.add(journal.documents[index], sealOf(index));
        ++encrypted;
    };
    // A document that cannot be read or written is left as it was; the others go on.
    std::vector<std::string> failed;
    steps.failed = [&](size_t index, const platform::VbError& error) {
        failed.push_back(journal.documents[index]);
        result.failed.push_back(journal.documents[index] + " (" + error.what() + ")");
        return true;
    };
    runPipeline(journal.documents, order, steps, options.pipeline);
    registrations.flush();
    kJournal.remove();
    stepDone(hooks, "journal removed");
    kJournal.wipeRemains(library);
    // After the journal: a lock left by a crash here shows its holder gone.
    shared::unlockDocumentsHeldBy(journal.networkPath, failed, journal.holding);
    return result;
}

std::optional<EncryptionJournal> findInterruptedEncryption(Library& library) {
    const auto lines = kJournal.interrupted(library);
    if (!lines) return std::nullopt;
    EncryptionJournal journal;
    std::vector<std::string> marks;
    for (const auto& [tag, value] : *lines) {
        if (tag == "network")
            journal.networkPath = value;
        else if (tag == "key")
            journal.key = value;
        else if (tag == "holder") {
            std::istringstream in(value);
            in >> journal.holding.host >> journal.holding.pid >> journal.holding.began;
        } else if (tag == "document")
            journal.documents.push_back(value);
        else if (tag == kEncryptedTag)
            marks.push_back(value);
    }
    if (journal.networkPath.empty() || journal.key.empty())
        platform::raise(platform::kInvalidArgument, kEncryptJournalFile);
    journal.encrypted = Journal::marked(marks, journal.documents);
    return journal;
}

}  // namespace varkel::admin
