#include "DocumentCycle.h"

#include "ContentKind.h"
#include "CopyBack.h"
#include "CycleRecord.h"
#include "DesktopTraces.h"
#include "EditingWait.h"
#include "EditorWaits.h"
#include "File.h"
#include "Launcher.h"
#include "LockList.h"
#include "Process.h"
#include "Seals.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WinPath.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

namespace varkel::user {
using namespace varkel::platform;

namespace {

const std::string kConsult = "  Please consult with the System Administrator about this problem.";
// A copy saved again and again while it is encrypted is taken as it is after this many rounds.
constexpr int kEncryptRounds = 5;

std::string reason(const std::exception& e) { return e.what(); }

// The working copy did not fit into the working folder.
class WorkingFolderFull : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `work`, which writes into the working folder; a full disk there is said as such.
template <typename Work>
auto inWorkingFolderRoom(Work&& work) {
    try {
        return work();
    } catch (const VbError& e) {
        if (e.number() == kDiskFull) throw WorkingFolderFull(e.what());
        throw;
    }
}

std::string inWorkingFolder(const std::string& name) { return joinPath(currentFolder(), name); }

// Whether a name in the working folder is taken by anything, a symbolic link included.
bool nameTaken(const std::string& name) {
    std::error_code ec;
    return std::filesystem::symlink_status(hostPath(name), ec).type() != std::filesystem::file_type::not_found;
}

class Cycle {
public:
    Cycle(const CycleRequest& request, shared::LibraryKey& keys, CycleHost& host)
        : r_(request), keys_(keys), host_(host) {
        name(request.document);
    }

    CycleEnd run();
    CycleEnd lateSave(CycleRecord& written);

private:
    void name(const std::string& document) {
        document_ = document;
        bare_ = bareNameOf(document);
        work_ = r_.newDocument ? r_.newName : bare_;
        record_.document = document_;
        record_.copy = work_;
        record_.newDocument = r_.newDocument;
    }
    std::optional<CycleEnd> refusal();
    std::optional<CycleEnd> notADocument();
    std::optional<CycleEnd> open();
    void useCurrentKey();
    shared::Seal fetchDocument();
    void decryptFetched();
    void makeNewCopy();
    std::optional<CycleEnd> checkSeal(const shared::Seal& fetched);
    std::optional<CycleEnd> checkContent();
    void dropSeal();
    // The desktop's recent-documents entries and thumbnails of the working copy go with it.
    void forgetTraces() {
        try {
            forgetDesktopTraces(DesktopPlaces::ofUser(), hostPath(inWorkingFolder(work_)));
        } catch (const std::exception&) {
            // Only a tidying: the cycle's outcome stands.
        }
    }
    void seal(const shared::Seal& written);
    CycleEnd finish();
    void note(CycleStep step) {
        record_.step = step;
        writeCycleRecord(record_);
        if (r_.recorded) r_.recorded(step);
    }
    void reached(std::string_view step) const {
        if (r_.reached) r_.reached(step);
    }
    bool releaseLock();
    void undoOpening();
    CycleEnd failBeforeEditing(const std::exception& e);
    CycleEnd keepEncryptedAndReport(const std::string& why);
    CycleEnd keepLateSave(const std::string& why);
    shared::Library& library() { return keys_.library(); }

    const CycleRequest& r_;
    shared::LibraryKey& keys_;
    CycleHost& host_;
    std::string document_;  // canonical once the name has been checked
    bool inside_ = false;   // the document lies inside the network folder
    bool listed_ = false;   // Files.dat named it, exactly so, when the cycle began
    std::string bare_;
    std::string work_;
    CycleRecord record_;
    FileStamp opened_;  // the working copy as the application got it
    bool locked_ = false;
    bool lineMayBeListed_ = false;              // the taking of the lock got as far as its lock line
    std::unique_ptr<shared::SealKey> sealKey_;  // of the key in force once the lock is held
    bool sealed_ = false;                       // the seal list holds a line for the document
};

CycleEnd Cycle::run() {
    try {
        if (auto refused = refusal()) return *refused;
    } catch (const std::exception& e) {
        host_.message("The document " + r_.document + " could not be opened (" + reason(e) +
                      ").  It has not been changed.");
        return CycleEnd::Failed;
    }
    try {
        if (auto ended = open()) return *ended;
    } catch (const std::exception& e) {
        return failBeforeEditing(e);
    }
    host_.copyTaken(work_);

    EditingWatch watch;  // made before the start, so that it sees all the program leaves behind
    int32_t pid = 0;
    try {
        host_.AddToList("Launching application");
        pid = watch.start(shared::commandToStart(r_.location) + " " + shared::commandName(work_));
    } catch (const std::exception& e) {
        return failBeforeEditing(e);
    }
    host_.AddToList("...Waiting for termination...");
    const WaitEnd waited = waitUntilEditingEnds(watch, pid, EditedCopy{work_, bare_, opened_}, r_.times, host_,
                                                [this] { shared::showHolderAlive(r_.networkPath, document_); });
    const CycleEnd end = finish();
    forgetTraces();
    // The other window still shows the document, and the user may save it there once more.
    if (end == CycleEnd::Done && waited == WaitEnd::FinishedEditing) host_.watchForLateSaves(record_);
    return end;
}

// A save after Finished Editing: the cycle picks up again where the application had the copy.
CycleEnd Cycle::lateSave(CycleRecord& written) {
    work_ = written.copy;
    host_.AddToList(bare_ + " was saved again after Finished Editing");
    try {
        // Saved as it was: the document holds it already (or someone's newer work).
        if (fileDigest(work_) == written.copyDigest) {
            wipe(library(), work_);
            host_.AddToList("...nothing new in it");
            return CycleEnd::Done;
        }
        host_.AddToList("Locking " + bare_);
        // Recorded before the lock is taken, as a cycle's lock is; from the lock on, a crash is
        // recovered at the next start like any cycle cut short while editing.
        record_ = written;
        record_.newDocument = false;
        record_.holder = {hostName(), currentProcessId(), 0};
        note(CycleStep::Locking);
        const shared::TakenLock taken = shared::takeLock(r_.networkPath, document_, [this](std::string_view step) {
            lineMayBeListed_ = lineMayBeListed_ || step == "holder recorded";
            reached(step);
        });
        if (taken.result == shared::LockResult::InUse) {
            removeCycleRecord();
            host_.AddToList("...Lock unsuccessful");
            useCurrentKey();
            return keepLateSave("is in use by another user");
        }
        locked_ = true;
        record_.holder = taken.holding;
        host_.AddToList("...Lock successful");
        useCurrentKey();
        sealKey_ = std::make_unique<shared::SealKey>(keys_.key());
        sealed_ = shared::sealOfDocument(r_.networkPath, document_).seal.has_value();
        note(CycleStep::Editing);
    } catch (const std::exception& e) {
        try {
            if (releaseLock()) removeCycleRecord();
        } catch (const std::exception&) {}
        host_.message("Your changes to " + document_ + ", saved after Finished Editing, could not be taken back (" +
                      reason(e) + ").  They are in " + inWorkingFolder(work_) + ", which is not encrypted." + kConsult);
        return CycleEnd::Failed;
    }
    if (!documentAsRecorded(written)) return keepLateSave("has been changed on the network folder since");
    const CycleEnd end = finish();
    forgetTraces();
    if (end == CycleEnd::Done) written = record_;
    return end;
}

// What refuses a cycle before anything is touched.
std::optional<CycleEnd> Cycle::refusal() {
    // A path without a name to work on (a folder followed by nothing) is refused the same way.
    if (r_.document.find('.') == std::string::npos || bare_.empty() || work_.empty()) {
        host_.message(kNoExtensionMessage);
        return CycleEnd::NoExtension;
    }
    // Every spelling of a document locks and registers under one name.
    const CanonicalPath canonical = canonicalPath(r_.document, r_.networkPath);
    name(canonical.path);
    inside_ = canonical.inside;
    for (const std::string& file : {bare_, bareNameOf(work_)}) {
        if (const auto role = shared::systemFileRole(file)) {
            host_.message(systemFileMessage(document_, *role));
            return CycleEnd::SystemFile;
        }
    }
    if (r_.newDocument && nameTaken(document_)) {
        host_.message(existsMessage(r_.document));
        return CycleEnd::Exists;
    }
    for (const std::string& name : {work_, std::string(kEncryptedResult)}) {
        if (nameTaken(name)) {
            host_.message("\"" + name + "\" from an earlier session is still in the working folder " + currentFolder() +
                          ".  It has been left as it is and nothing was opened." + kConsult);
            return CycleEnd::Leftover;
        }
    }
    return notADocument();
}

// A file that the network folder does not keep encrypted is opened only when the user says so.
std::optional<CycleEnd> Cycle::notADocument() {
    const std::string files = r_.networkPath + shared::kFilesFile;
    const shared::Listed listed =
        inside_ && !r_.newDocument && fileExists(files) ? shared::listedAs(files, document_) : shared::Listed::No;
    listed_ = listed == shared::Listed::Exactly;
    const bool registered = inside_ && (r_.newDocument || listed != shared::Listed::No);
    if (registered || host_.ask(notADocumentQuestion(document_))) return std::nullopt;
    return CycleEnd::NotADocument;
}

// The key in key.dat, set up when the administrator has changed it since the last cycle.
void Cycle::useCurrentKey() {
    std::string key;
    try {
        key = readCurrentKey(r_.networkPath);
    } catch (const VbError&) {
        key = keys_.key();  // no readable key.dat: the key set up at start-up stays
    }
    if (!key.empty() && key != keys_.key()) {
        host_.AddToList("The key has changed: setting up the new key");
        keys_.setUp(key);
    }
}

// The lock, the key, the seal, the working copy and the registration.
std::optional<CycleEnd> Cycle::open() {
    host_.AddToList("Locking " + bare_);
    // Recorded before the lock is taken: wherever the launcher is killed from here on, its next
    // start finds the lock it may have left and knows it as its own by the holder record.
    record_.holder = {hostName(), currentProcessId(), 0};
    note(CycleStep::Locking);
    const shared::TakenLock taken = shared::takeLock(r_.networkPath, document_, [this](std::string_view step) {
        lineMayBeListed_ = lineMayBeListed_ || step == "holder recorded";  // the line comes after its record
        reached(step);
    });
    if (taken.result == shared::LockResult::InUse) {
        removeCycleRecord();
        host_.AddToList("...Lock unsuccessful");
        host_.message(kInUseMessage);
        return CycleEnd::InUse;
    }
    locked_ = true;
    record_.holder = taken.holding;
    reached("locked");
    host_.AddToList("...Lock successful");
    // The key is read once the lock is held: a conversion to a new key cannot start while a
    // registered document is locked, so the key read now is the key the document is under.
    useCurrentKey();
    sealKey_ = std::make_unique<shared::SealKey>(keys_.key());

    // Recorded first: whatever reaches the working folder from here on is gone after a crash.
    note(CycleStep::Opening);
    if (r_.newDocument) {
        noteDocument(record_);
        makeNewCopy();
    } else {
        host_.AddToList("Decrypting " + bare_);
        // Read from the share once: the bytes checked against the seal are the bytes decrypted.
        const shared::Seal fetched = inWorkingFolderRoom([&] { return fetchDocument(); });
        if (auto refused = checkSeal(fetched)) return refused;
        inWorkingFolderRoom([&] { decryptFetched(); });
        if (auto declined = checkContent()) return declined;
    }
    // Registered once it is known to open: a document listed already is not looked for again:
    // the list may be long, and the document only leaves it by the administrator's hand, which
    // a registration now would undo.
    if (!listed_) {
        shared::registerDocument(r_.networkPath, document_);
        reached("registered");
    }
    record_.copyDigest = fileDigest(work_);
    opened_ = stampOf(work_);
    note(CycleStep::Editing);
    return std::nullopt;
}

// The document's encrypted bytes copied into the working folder, as the record's document, and
// their seal.
shared::Seal Cycle::fetchDocument() {
    const shared::Seal fetched = sealKey_->sealWhileCopying(document_, document_, kEncryptedResult);
    record_.documentSize = static_cast<int64_t>(fetched.length);
    record_.documentDigest = fileDigest(kEncryptedResult);
    return fetched;
}

// The fetched copy decrypted into the working copy, and removed.
void Cycle::decryptFetched() {
    std::string SdkArg = std::string(kEncryptedResult) + " " + shared::commandName(bare_);
    library().binaryFileDec(SdkArg);
    deleteFile(kEncryptedResult);
}

// Before anything is decrypted: a document under another key is refused, one whose bytes are
// not those sealed is opened only when the user says so.
std::optional<CycleEnd> Cycle::checkSeal(const shared::Seal& fetched) {
    const shared::SealRead stored = shared::sealOfDocument(r_.networkPath, document_);
    if (!stored.problem.empty()) host_.AddToList("The seals could not all be read: " + stored.problem);
    sealed_ = stored.seal.has_value();
    if (!sealed_) return std::nullopt;
    const shared::SealVerdict verdict = shared::judgeSeal(stored.seal, fetched);
    if (verdict == shared::SealVerdict::Intact) return std::nullopt;
    if (verdict == shared::SealVerdict::OtherKey) {
        undoOpening();
        host_.message(otherKeyMessage(document_));
        return CycleEnd::OtherKey;
    }
    if (host_.ask(changedOutsideQuestion(document_))) return std::nullopt;
    undoOpening();
    return CycleEnd::Declined;
}

// An unsealed document is looked at once decrypted: noise is not what its name promises.
std::optional<CycleEnd> Cycle::checkContent() {
    if (sealed_ || r_.newDocument) return std::nullopt;
    const auto kind = shared::fileKindMismatch(bare_, work_);
    if (!kind || host_.ask(notItsKindQuestion(document_, *kind))) return std::nullopt;
    undoOpening();
    return CycleEnd::Declined;
}

// Before the document is replaced: a crash between the write and its seal must leave it
// unsealed, never sealed with the digest of the bytes it held before.
void Cycle::dropSeal() {
    if (!sealed_) return;
    shared::updateSeals(r_.networkPath, {}, {document_});
    sealed_ = false;
}

void Cycle::seal(const shared::Seal& written) {
    try {
        shared::updateSeals(r_.networkPath, {written});
        sealed_ = true;
    } catch (const std::exception& e) {
        // Unsealed is safe: the next open checks the document by its content.
        host_.AddToList("The document could not be sealed (" + reason(e) + ")");
    }
}

// A new document's working copy: one line.
void Cycle::makeNewCopy() {
    inWorkingFolderRoom([&] {
        TextWriter copy(work_, OpenMode::Output, {.ownerOnly = true});
        copy.printLine(" ");
        copy.close();
    });
}

// Encrypts the copy and writes it back; a save that lands meanwhile is encrypted again.
CycleEnd Cycle::finish() {
    host_.AddToList("Encrypting " + bare_);
    for (int round = 1;; ++round) {
        std::string encrypted;
        try {
            note(CycleStep::Encrypting);
            const FileStamp before = stampOf(work_);
            encrypted = fileDigest(work_);
            encryptCopy(library(), work_);
            if (stampOf(work_) != before && round < kEncryptRounds) {
                host_.AddToList("Encrypting " + bare_ + " again: it was saved meanwhile");
                continue;
            }
        } catch (const std::exception& e) {
            host_.message("Your changes to " + document_ + " could not be encrypted (" + reason(e) +
                          ").  They are in " + inWorkingFolder(work_) +
                          ", which is not encrypted, and the document stays locked." + kConsult);
            return CycleEnd::Failed;
        }
        bool written = false;
        shared::Seal sealed;
        try {
            sealed = sealKey_->sealOf(document_, kEncryptedResult);
            dropSeal();
            written = writeBack(document_, record_.newDocument);
        } catch (const std::exception& e) {
            return keepEncryptedAndReport(reason(e));
        }
        if (!written) return keepEncryptedAndReport("a file of that name was made meanwhile");
        seal(sealed);
        record_.newDocument = false;  // from now on the document exists: later rounds replace it
        record_.copyDigest = encrypted;
        noteDocument(record_);
        note(CycleStep::Written);
        if (fileDigest(work_) == encrypted || round >= kEncryptRounds) break;
        host_.AddToList("Encrypting " + bare_ + " again: it was saved meanwhile");
    }
    // Recorded first: a copy that a crash leaves half wiped must never be taken for an edit.
    note(CycleStep::Unlocking);
    wipe(library(), work_);
    try {
        host_.AddToList("Unlocking " + bare_);
        shared::unlockDocument(r_.networkPath, document_);
    } catch (const std::exception& e) {
        host_.message("Your changes to " + document_ + " were saved, but the document could not be unlocked (" +
                      reason(e) + ")." + kConsult);
        return CycleEnd::Failed;
    }
    removeCycleRecord();
    return CycleEnd::Done;
}

// Releases the lock this cycle took, or may have taken when taking it failed part-way; true
// when no lock of this cycle's is left.
bool Cycle::releaseLock() {
    try {
        if (locked_) {
            shared::unlockDocument(r_.networkPath, document_);
        } else if (record_.step == CycleStep::Locking && lineMayBeListed_) {
            shared::releaseLockOf(r_.networkPath, document_, record_.holder, false);
        }
        return true;
    } catch (const std::exception&) {
        return false;  // the record stays, and the next start releases it
    }
}

// Nothing was edited: the copy goes, the lock is released, and the record once nothing is left
// for the next start to finish.
void Cycle::undoOpening() {
    try {
        // Recorded first: a copy that a crash leaves half wiped must never be taken for an edit.
        if (record_.step == CycleStep::Editing) note(CycleStep::Opening);
    } catch (const std::exception&) {
        try {
            removeCycleRecord();  // no record at all rather than one that trusts the copy
        } catch (const std::exception&) {}
    }
    try {
        wipe(library(), work_);
        if (fileExists(kEncryptedResult)) deleteFile(kEncryptedResult);  // the document as fetched
    } catch (const std::exception&) {}
    if (!releaseLock()) return;
    try {
        removeCycleRecord();
    } catch (const std::exception&) {}
}

// Nothing was edited yet: the plaintext goes, the lock is released, the document is unchanged.
CycleEnd Cycle::failBeforeEditing(const std::exception& e) {
    undoOpening();
    const std::string left = fileExists(work_) ? "  Part of it is still in " + inWorkingFolder(work_) + "." : "";
    if (dynamic_cast<const WorkingFolderFull*>(&e) != nullptr) {
        host_.message("The working folder " + currentFolder() + " is full, so the document " + document_ +
                      " could not be opened (" + reason(e) + ").  It has not been changed." +
                      (left.empty() ? "  Nothing of it was left in the working folder." : left) +
                      "  Please make room there and try again.");
    } else {
        host_.message("The document " + document_ + " could not be opened (" + reason(e) +
                      ").  It has not been changed." + left);
    }
    return CycleEnd::Failed;
}

// The write-back failed: the encrypted result is kept under a name of its own (beside the
// document, else in the working folder), the plaintext is wiped, and the lock stays so that
// nobody edits the older document meanwhile.
CycleEnd Cycle::keepEncryptedAndReport(const std::string& why) {
    std::string kept;
    try {
        try {
            kept = keepEncrypted(document_);
        } catch (const std::exception&) {
            kept = inWorkingFolder(keepEncrypted(work_));
        }
        removeCycleRecord();  // the edits are safe in `kept`; the lock stays
        wipe(library(), work_);
    } catch (const std::exception&) {
        kept = inWorkingFolder(fileExists(kEncryptedResult) ? kEncryptedResult : work_);
    }
    host_.message("Your changes to " + document_ + " could not be written back (" + why +
                  ").  They are kept encrypted in " + kept + ", and the document stays locked." + kConsult);
    return CycleEnd::Failed;
}

// A save after Finished Editing that cannot go into the document: encrypted beside it (else in
// the working folder) under a name of its own, and the plaintext wiped.
CycleEnd Cycle::keepLateSave(const std::string& why) {
    std::string kept;
    try {
        encryptCopy(library(), work_);
        try {
            kept = keepEncrypted(document_);
        } catch (const std::exception&) {
            kept = inWorkingFolder(keepEncrypted(work_));
        }
        if (locked_) note(CycleStep::Unlocking);  // the edits are safe: never kept twice
        wipe(library(), work_);
    } catch (const std::exception& e) {
        host_.message("Your changes to " + document_ + ", saved after Finished Editing, could not be encrypted (" +
                      reason(e) + ").  They are in " + inWorkingFolder(work_) + ", which is not encrypted." + kConsult);
        return CycleEnd::Failed;
    }
    if (locked_) {
        try {
            host_.AddToList("Unlocking " + bare_);
            shared::unlockDocument(r_.networkPath, document_);
            removeCycleRecord();
        } catch (const std::exception&) {
            // The record stays: the next start removes the lock.
        }
    }
    host_.message(bare_ + " was saved after Finished Editing, but " + document_ + " " + why +
                  ".  The saved changes are kept encrypted in " + kept + "; the document itself has not been changed." +
                  kConsult);
    return CycleEnd::Failed;
}

}  // namespace

std::string otherKeyMessage(const std::string& document) {
    return "The document " + document +
           " is encrypted under another key than the current one, so it has not been opened; nothing has been "
           "changed.  The System Administrator can convert it to the current key.";
}

std::string changedOutsideQuestion(const std::string& document) {
    return document + " has been changed outside the system since it was last saved. Open it anyway?";
}

std::string notItsKindQuestion(const std::string& document, const std::string& kind) {
    return document + " does not look like a " + kind + " document under the current key. Open it anyway?";
}

std::string systemFileMessage(const std::string& document, std::string_view role) {
    return document + " is " + std::string(role) +
           ", one of the system's own files.  It is never opened as a document; nothing has been changed.";
}

std::string notADocumentQuestion(const std::string& document) {
    return document + " is not one of the network folder's encrypted documents.  Open it anyway?";
}

std::string existsMessage(const std::string& document) {
    return document + " already exists.  Please choose another name for the new document; nothing has been written.";
}

std::string bareNameOf(const std::string& document) {
    const size_t cut = document.rfind('\\');
    return cut == std::string::npos ? document : document.substr(cut + 1);
}

CycleEnd runCycle(const CycleRequest& request, shared::LibraryKey& keys, CycleHost& host) {
    return Cycle(request, keys, host).run();
}

CycleEnd takeLateSave(const std::string& networkPath, CycleRecord& written, shared::LibraryKey& keys, CycleHost& host,
                      const std::function<void(CycleStep)>& recorded) {
    CycleRequest request;
    request.networkPath = networkPath;
    request.document = written.document;
    request.recorded = recorded;
    return Cycle(request, keys, host).lateSave(written);
}

}  // namespace varkel::user
