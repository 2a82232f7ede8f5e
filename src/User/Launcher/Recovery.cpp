#include "Recovery.h"

#include "CopyBack.h"
#include "CycleRecord.h"
#include "EditingWatch.h"
#include "File.h"
#include "LockList.h"
#include "Seals.h"
#include "WinPath.h"

namespace varkel::user {
using namespace varkel::platform;

namespace {

// The seals of what the recovery writes back.
struct Sealing {
    const std::string& networkPath;
    const shared::SealKey key;
};

// Seals the document, which holds what this cycle encrypted. Unsealed is safe when it fails:
// the next open checks the document by its content.
void sealAsWritten(const Sealing& sealing, const std::string& document) {
    try {
        shared::updateSeals(sealing.networkPath, {sealing.key.sealOf(document, document)});
    } catch (const std::exception&) {}
}

// Takes edits the cycle had not encrypted yet into the document; says what became of them.
std::string saveEdits(shared::Library& library, const Sealing& sealing, CycleRecord& record) {
    if (record.step == CycleStep::Unlocking) return "Your changes were saved into it.";
    if (record.step == CycleStep::Opening || !fileExists(record.copy)) return "It has not been changed.";
    const std::string digest = fileDigest(record.copy);
    if (digest == record.copyDigest) {
        return record.step == CycleStep::Written ? "Your changes were saved into it." : "It has not been changed.";
    }
    encryptCopy(library, record.copy);
    // A crash between the rename over the document and its record leaves the document done.
    if (fileDigest(record.document) == fileDigest(kEncryptedResult)) {
        sealAsWritten(sealing, record.document);
        return "Your changes were saved into it.";
    }
    if (documentAsRecorded(record)) {
        try {
            // Its old seal goes first: a crash before the new one leaves it unsealed, not misjudged.
            shared::updateSeals(sealing.networkPath, {}, {record.document});
            if (writeBack(record.document, record.newDocument)) {
                sealAsWritten(sealing, record.document);
                record.newDocument = false;
                record.copyDigest = digest;
                noteDocument(record);
                record.step = CycleStep::Written;
                writeCycleRecord(record);
                return "Your last saved changes were encrypted back into it.";
            }
        } catch (const std::exception&) {
            // kept beside it, below
        }
    }
    std::string kept;
    try {
        kept = keepEncrypted(record.document);
    } catch (const std::exception&) {
        kept = joinPath(currentFolder(), keepEncrypted(record.copy));
    }
    record.step = CycleStep::Unlocking;  // the edits are safe: never kept twice
    writeCycleRecord(record);
    return "It changed meanwhile, so your last saved changes are kept encrypted in " + kept + ".";
}

void removeIfThere(const std::string& name) {
    if (fileExists(name)) deleteFile(name);
}

// Removes the cycle's lock, never another's: a lock whose holder record names someone else was
// taken by them (after an administrator cleared this one, or when this cycle's was refused).
void releaseLock(const std::string& networkPath, const CycleRecord& record) {
    if (record.holder.pid == 0) {
        shared::unlockDocument(networkPath, record.document);  // a record that names no holder
        return;
    }
    // Once locked, a lock without a holder record is this cycle's when it could not write one.
    const bool unrecordedIsOurs = record.step != CycleStep::Locking && record.holder.began == 0;
    shared::releaseLockOf(networkPath, record.document, record.holder, unrecordedIsOurs);
}

// A cycle killed while it took the lock: nothing else was done. Said only when a lock of its
// own was left.
std::optional<std::string> finishLocking(const std::string& networkPath, const CycleRecord& record) {
    shared::Release released = shared::Release::NotListed;
    try {
        released = shared::releaseLockOf(networkPath, record.document, record.holder, false);
    } catch (const std::exception& e) {
        return "The launcher was ended while it was opening " + record.document +
               ".  It has not been changed, but it could not be unlocked (" + e.what() +
               "); the next start tries again.";
    }
    removeCycleRecord();
    if (released != shared::Release::Released) return std::nullopt;
    return "The launcher was ended while it was opening " + record.document + ".  It has not been changed.";
}

}  // namespace

std::optional<std::string> recoverInterruptedCycle(shared::LibraryKey& keys, const std::string& networkPath) {
    shared::Library& library = keys.library();
    std::optional<CycleRecord> record;
    try {
        record = readCycleRecord();
    } catch (const std::exception& e) {
        return std::string("The record of an interrupted document cycle in the working folder could not be read (") +
               e.what() +
               ").  It has been left as it is.  Please consult with the System Administrator about this problem.";
    }
    if (!record) return std::nullopt;
    if (record->step == CycleStep::Locking) return finishLocking(networkPath, *record);
    // The application may outlive the launcher: its copy is taken back only once it is closed.
    if (record->step != CycleStep::Opening && record->step != CycleStep::Unlocking && fileExists(record->copy)) {
        if (const auto who = stillOpenIn(record->copy)) {
            return "The launcher was ended while " + record->document + " was open, and it is still open in " + *who +
                   ".  Save it, close it there, then start the launcher again: your changes are taken back then.";
        }
    }
    std::string outcome;
    try {
        outcome = saveEdits(library, Sealing{networkPath, shared::SealKey(keys.key())}, *record);
    } catch (const std::exception& e) {
        return "The launcher was ended while " + record->document + " was open, and the changes in " +
               joinPath(currentFolder(), record->copy) + " could not be taken back (" + e.what() +
               ").  They have been left as they are.  Please consult with the System Administrator about this problem.";
    }
    // Recorded first: a copy that a crash leaves half wiped must never be taken for an edit.
    record->step = CycleStep::Unlocking;
    writeCycleRecord(*record);
    wipe(library, record->copy);
    removeIfThere(kEncryptedResult);
    removeIfThere(record->document + ".vrknew");  // a write-back that did not get to its rename
    removeIfThere(record->copy + ".vrknew");      // nor a copy kept in the working folder
    std::string unlock;
    try {
        releaseLock(networkPath, *record);
        removeCycleRecord();
    } catch (const std::exception& e) {
        unlock = std::string("  It could not be unlocked (") + e.what() + "); the next start tries again.";
    }
    return "The launcher was ended while " + record->document + " was open.  " + outcome + unlock;
}

}  // namespace varkel::user
