#include "Conversion.h"

#include "CodePage.h"
#include "ContentKind.h"
#include "DocumentContent.h"
#include "File.h"
#include "FolderEncryption.h"
#include "Journal.h"
#include "Library.h"
#include "LockList.h"
#include "Process.h"
#include "Replacement.h"
#include "Seals.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"
#include "WorkingCopies.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace varkel::admin {
using shared::commandName;
using shared::kFilesFile;
using shared::kKeyFile;
using shared::kLockedFile;
using shared::kScratchSuffix;
using shared::Library;
using shared::LibraryKey;

namespace {

const Journal kJournal(kJournalFile, "Convert.tmp", "Varkel key conversion");

// What the seals say of the documents, what the run leaves as it is, and the seals it makes.
struct ConversionSeals {
    explicit ConversionSeals(const ConversionJournal& journal)
        : list(shared::SealList::read(journal.networkPath)), oldKey(journal.oldKey), newKey(journal.newKey) {}
    shared::SealList list;
    shared::SealKey oldKey;
    shared::SealKey newKey;
    std::unordered_map<size_t, shared::Seal> made;  // per document converted in this run
    std::unordered_set<size_t> left;                // documents left as they are

    // Why the document of that length must be left before it is decrypted: a seal that names
    // another key (at its length: a seal of another length does not describe it).
    std::optional<std::string> sealedElsewhere(const std::string& document, uint64_t length) const {
        const auto stored = list.find(document);
        if (!stored || stored->keyId == oldKey.id() || stored->length != length) return std::nullopt;
        return stored->keyId == newKey.id() ? "sealed under the new key already" : "sealed under another key";
    }
    // Whether its decrypted content must show that it is under the old key: it is not sealed
    // as it is now.
    bool unproven(const shared::Seal& now) const {
        return shared::judgeSeal(list.find(now.document), now) != shared::SealVerdict::Intact;
    }
};
constexpr const char* kConvertedTag = "converted";
constexpr const char* kKeyWrittenTag = "key";    // the new key is current
constexpr const char* kListWrittenTag = "list";  // the dropped entries have left the list

bool onDriveC(const std::string& path) { return path.size() >= 2 && platform::toLower(path.substr(0, 2)) == "c:"; }

bool insideFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() &&
           platform::equalsIgnoreCase(std::string_view(path).substr(0, folder.size()), folder);
}

// The entries a conversion would take up, before their documents are looked at.
std::vector<std::string> candidateEntries(const std::vector<std::string>& lines, bool allowDriveC) {
    std::vector<std::string> candidates;
    for (const auto& line : lines)
        if (!line.empty() && (allowDriveC || !onDriveC(line))) candidates.push_back(line);
    return candidates;
}

std::vector<std::string> linesOf(const std::string& file) {
    return platform::fileExists(file) ? shared::readLines(file) : std::vector<std::string>{};
}

// The journal's own record of the locks it took: who took them and when.
struct JournalState {
    ConversionJournal journal;
    shared::Holding holding;
    bool keyWritten = false;
    bool listWritten = false;
};

void writeJournal(Library& library, const JournalState& state) {
    const ConversionJournal& journal = state.journal;
    std::vector<std::pair<std::string, std::string>> lines = {
        {"network", journal.networkPath},
        {"old", journal.oldKey},
        {"new", journal.newKey},
        {"holder",
         state.holding.host + ' ' + std::to_string(state.holding.pid) + ' ' + std::to_string(state.holding.began)}};
    for (const auto& document : journal.documents) lines.emplace_back("document", document);
    for (const auto& entry : journal.dropped) lines.emplace_back("dropped", entry);
    for (const auto& entry : journal.duplicates) lines.emplace_back("duplicate", entry);
    for (const auto& entry : journal.gone) lines.emplace_back("gone", entry);
    kJournal.write(library, lines);
}

void report(const ConversionHooks& hooks, const std::string& text) {
    if (hooks.progress) hooks.progress(text);
}

void stepDone(const ConversionHooks& hooks, std::string_view step) {
    if (hooks.afterStep) hooks.afterStep(step);
}

// A file call of the library on this document. Its failure is the document's: it is left as
// it is. Failures of anything else still end the command.
void callOnDocument(Library& library, shared::Operation operation, std::string command) {
    std::string SdkArg = std::move(command);
    try {
        library.call(operation, SdkArg);
    } catch (const platform::VbError& error) {
        throw DocumentFailed{error};
    }
}

// Why a document is left as it is; its index is among the left ones.
platform::VbError leftBecause(const std::string& why) { return platform::VbError(platform::kInvalidArgument, why); }

// Old key: `input` → the plain copy in the working folder; new key: the plain copy → `output`.
// With `checkKind`, a plain copy that is not what the document's name promises is not encrypted:
// the document is not under the old key, and `left` is set. The plain copy is wiped whatever
// happens.
void convertThroughPlainCopy(const ConversionJournal& journal, const std::string& document, const std::string& input,
                             const std::string& output, LibraryKey& key, const ConversionHooks& hooks, bool checkKind,
                             bool& left) {
    try {
        report(hooks, "Decrypting " + document);
        key.use(journal.oldKey);
        callOnDocument(key.library(), shared::Operation::VrkBinaryFileDec, input + ' ' + kPlainCopy);
        stepDone(hooks, "decrypted");
        if (const auto kind = checkKind ? shared::fileKindMismatch(document, kPlainCopy) : std::nullopt) {
            left = true;
            throw DocumentFailed{leftBecause("not a " + *kind + " document under the old key")};
        }
        report(hooks, "Encrypting " + document);
        key.use(journal.newKey);
        callOnDocument(key.library(), shared::Operation::VrkBinaryFileEnc, std::string(kPlainCopy) + ' ' + output);
        stepDone(hooks, "encrypted");
    } catch (const DocumentFailed&) {
        Journal::wipe(key.library(), kPlainCopy);
        throw;
    }
    Journal::wipe(key.library(), kPlainCopy);
    stepDone(hooks, "plain copy wiped");
}

// The document's content under the new key, from its content under the old one, through the
// working copies.
std::string convertedContent(const ConversionJournal& journal, size_t index, const std::string& content,
                             LibraryKey& key, const ConversionHooks& hooks, ConversionSeals& seals) {
    const std::string& document = journal.documents[index];
    if (const auto why = seals.sealedElsewhere(document, content.size())) {
        seals.left.insert(index);
        throw DocumentFailed{leftBecause(*why)};
    }
    const bool checkKind = seals.unproven(seals.oldKey.sealOfBytes(document, content));
    writeWorkingCopy(kCipherCopy, content);
    bool left = false;
    try {
        convertThroughPlainCopy(journal, document, kCipherCopy, kCipherCopy, key, hooks, checkKind, left);
    } catch (const DocumentFailed&) {
        if (left) seals.left.insert(index);
        removeWorkingCopies(key.library());
        throw;
    }
    std::string converted = takeWorkingCopy(kCipherCopy);
    seals.made.insert_or_assign(index, seals.newKey.sealOfBytes(document, converted));
    return converted;
}

void markConverted(ConversionJournal& journal, size_t index, const ConversionHooks& hooks) {
    stepDone(hooks, "written");
    kJournal.mark(kConvertedTag, index, journal.documents[index]);
    journal.converted[index] = true;
    stepDone(hooks, "marked");
}

// Removes a scratch copy beside the document, if there is one: what a run cut short left.
void removeScratchOf(const std::string& document) {
    try {
        const std::string scratch = document + kScratchSuffix;
        if (platform::fileExists(scratch)) platform::deleteFile(scratch);
    } catch (const platform::VbError&) {
        // Unreachable now: looked for again at the next run.
    }
}

// A document that is a link, or too large to be read whole: converted by name into its scratch
// file → journal mark → one rename over the document.
void convertByName(ConversionJournal& journal, size_t index, LibraryKey& key, const ConversionHooks& hooks,
                   ConversionSeals& seals) {
    const std::string& document = journal.documents[index];
    const std::string scratch = document + kScratchSuffix;
    removeScratchOf(document);
    bool left = false;
    try {
        const shared::Seal now = seals.oldKey.sealOf(document, document);
        if (const auto why = seals.sealedElsewhere(document, now.length)) {
            left = true;
            throw DocumentFailed{leftBecause(*why)};
        }
        const bool checkKind = seals.unproven(now);
        convertThroughPlainCopy(journal, document, commandName(document), commandName(scratch), key, hooks, checkKind,
                                left);
        prepareReplacement(scratch);
        seals.made.insert_or_assign(index, seals.newKey.sealOf(document, scratch));
    } catch (const DocumentFailed&) {
        if (left) seals.left.insert(index);
        removeScratchOf(document);
        throw;
    } catch (const platform::VbError& error) {
        removeScratchOf(document);
        throw DocumentFailed{error};
    }
    markConverted(journal, index, hooks);
    replaceDocument(scratch, document);
    stepDone(hooks, "replaced");
}

std::string reasonOf(const platform::VbError& error) { return error.what(); }

// Where each entry of the current-files list goes: a document to convert once (identified by
// the file itself, so that two names of one document are converted once), a duplicate of one,
// or dropped: on drive C: when that is not allowed, or naming no document. An entry that cannot
// be reached now is a document all the same: it is tried, and kept until it is converted.
void sortEntries(ConversionJournal& journal, const std::vector<std::string>& lines, bool allowDriveC) {
    std::unordered_set<platform::FileIdentity, platform::FileIdentityHash> identities;
    shared::EntrySet names(shared::Case::Ignored, journal.documents);
    for (const std::string& entry : lines) {
        if (entry.empty()) continue;
        if (!allowDriveC && onDriveC(entry)) {
            journal.dropped.push_back(entry);
            continue;
        }
        std::optional<platform::FileIdentity> identity;
        try {
            if (!shared::FilePresent(entry)) {
                journal.dropped.push_back(entry);
                continue;
            }
            identity = platform::fileIdentity(entry);
        } catch (const platform::VbError& error) {
            // No such folder, or a folder rather than a file: there is no document. Anything else
            // is the share failing for a moment.
            if (error.number() == platform::kPathNotFound || error.number() == platform::kFileNotFound ||
                platform::fileKind(entry) == platform::FileKind::Other) {
                journal.dropped.push_back(entry);
                journal.gone.push_back(entry);
                continue;
            }
        }
        const bool sameName = names.contains(entry);
        const bool sameFile = identity && identities.contains(*identity);
        if (sameName || sameFile) {
            journal.duplicates.push_back(entry);
            continue;
        }
        journal.documents.push_back(entry);
        names.insert(entry);
        if (identity) identities.insert(*identity);
    }
    journal.converted.assign(journal.documents.size(), false);
}

// The old key goes into the key list when it is not there, so that it is never lost: documents
// under it may still come back (a backup, a document that could not be converted yet).
void keepKeysListed(const std::string& oldKey) {
    std::vector<std::string> keys = shared::presentEntries(shared::kKeyListFile);
    if (std::find(keys.begin(), keys.end(), oldKey) != keys.end()) return;
    keys.push_back(oldKey);
    replaceSecretFile(shared::kKeyListFileGenerated, keys);
}

// Makes the new key current, once: the key in force may be changed later.
void settleKey(JournalState& state, const ConversionHooks& hooks) {
    if (state.keyWritten) return;
    replaceListFile(state.journal.networkPath + kKeyFile, {state.journal.newKey});
    kJournal.mark(kKeyWrittenTag, 0, "key.dat");
    state.keyWritten = true;
    stepDone(hooks, "key written");
}

// Takes the dropped entries out of the list, once: a name dropped may be registered anew by a
// launcher later.
void settleLists(JournalState& state, const ConversionHooks& hooks) {
    const ConversionJournal& journal = state.journal;
    settleKey(state, hooks);
    if (!state.listWritten) {
        if (!journal.dropped.empty()) {
            const shared::ListGuard guard(journal.networkPath);
            const std::string list = journal.networkPath + kFilesFile;
            if (platform::fileExists(list))
                shared::rewriteWithout(list, journal.networkPath + shared::kFilesTransient, journal.dropped,
                                       shared::Replace::RenameOver);
        }
        kJournal.mark(kListWrittenTag, 0, "Files.dat");
        state.listWritten = true;
        stepDone(hooks, "list written");
    }
}

std::vector<std::string> convertedDocuments(const ConversionJournal& journal) {
    std::vector<std::string> done;
    for (size_t i = 0; i < journal.documents.size(); ++i)
        if (journal.converted[i]) done.push_back(journal.documents[i]);
    return done;
}

// Every converted document gets its seal under the new key, in one change of the seal list,
// before it is unlocked: one converted in an earlier run that was cut short from its bytes now.
// A document whose seal cannot be made loses its old one: unsealed, it is judged by its content.
void sealConverted(const ConversionJournal& journal, const ConversionSeals& seals) {
    std::vector<shared::Seal> put;
    std::vector<std::string> dropped;
    for (size_t i = 0; i < journal.documents.size(); ++i) {
        if (!journal.converted[i]) continue;
        const std::string& document = journal.documents[i];
        dropped.push_back(document);
        if (const auto made = seals.made.find(i); made != seals.made.end()) {
            put.push_back(made->second);
            continue;
        }
        try {
            put.push_back(seals.newKey.sealOf(document, document));
        } catch (const platform::VbError&) {}
    }
    shared::updateSeals(journal.networkPath, put, dropped);
}

// The converted documents are unlocked (their locks only: a launcher may have locked one since a
// run that was cut short gave it up); with every document converted, the journal goes.
void finish(JournalState& state, LibraryKey& key, const ConversionHooks& hooks, const ConversionSeals& seals) {
    report(hooks, "Resetting for new key...");
    key.use(state.journal.newKey);
    settleLists(state, hooks);
    std::vector<std::string> done = convertedDocuments(state.journal);
    sealConverted(state.journal, seals);
    stepDone(hooks, "sealed");
    const size_t settled = done.size() + seals.left.size();
    for (const size_t index : seals.left) done.push_back(state.journal.documents[index]);
    if (settled == state.journal.documents.size()) {
        kJournal.remove();
        stepDone(hooks, "journal removed");
        kJournal.wipeRemains(key.library());
    }
    shared::unlockDocumentsHeldBy(state.journal.networkPath, done, state.holding);
    stepDone(hooks, "unlocked");
    report(hooks, "");
}

std::optional<JournalState> readJournal(Library& library) {
    const auto lines = kJournal.interrupted(library);
    if (!lines) return std::nullopt;
    JournalState state;
    ConversionJournal& journal = state.journal;
    std::vector<std::string> marks;
    for (const auto& [tag, value] : *lines) {
        if (tag == "network")
            journal.networkPath = value;
        else if (tag == "old")
            journal.oldKey = value;
        else if (tag == "new")
            journal.newKey = value;
        else if (tag == "document")
            journal.documents.push_back(value);
        else if (tag == "dropped")
            journal.dropped.push_back(value);
        else if (tag == "duplicate")
            journal.duplicates.push_back(value);
        else if (tag == "gone")
            journal.gone.push_back(value);
        else if (tag == kConvertedTag)
            marks.push_back(value);
        else if (tag == kKeyWrittenTag)
            state.keyWritten = true;
        else if (tag == kListWrittenTag)
            state.listWritten = true;
        else if (tag == "holder") {
            std::istringstream in(value);
            in >> state.holding.host >> state.holding.pid >> state.holding.began;
        }
    }
    if (journal.networkPath.empty() || journal.oldKey.empty() || journal.newKey.empty())
        platform::raise(platform::kInvalidArgument, kJournalFile);
    journal.converted = Journal::marked(marks, journal.documents);
    return state;
}

// A working-folder file the conversion makes: it can be made and written (a file there already
// must be a regular file it may write; a link, a folder or another's file will not do).
std::optional<std::string> cannotWrite(const char* name, const char* role) {
    try {
        const bool there = platform::fileKind(name) != platform::FileKind::Missing;
        {
            platform::File probe(name, platform::OpenMode::Append, {.ownerOnly = true});
            probe.close();
        }
        if (!there) platform::deleteFile(name);
        return std::nullopt;
    } catch (const platform::VbError& error) {
        return std::string(role) + " " + name + " in the working folder " + platform::currentFolder() +
               " cannot be written (" + error.what() + ")";
    }
}

}  // namespace

ConversionSurvey surveyConversion(const std::string& networkPath, bool allowDriveC) {
    ConversionSurvey survey;
    const auto candidates = candidateEntries(linesOf(networkPath + kFilesFile), allowDriveC);
    survey.entries = candidates.size();
    for (const auto& entry : candidates)
        if (!insideFolder(entry, networkPath)) ++survey.outside;
    // Every lock counts, a new document's too: its launcher may have read the current key already.
    shared::EntrySet seen(shared::Case::Ignored);
    for (const auto& lock : linesOf(networkPath + kLockedFile))
        if (!lock.empty() && seen.insert(lock)) survey.locked.push_back(lock);
    return survey;
}

std::string lockedDocumentsMessage(const std::vector<std::string>& locked) {
    const bool one = locked.size() == 1;
    std::string text =
        std::string(one ? "A document of the network folder is" : "Documents of the network folder are") +
        " in use, so the files cannot be converted to a new key now.  Please have " + (one ? "it" : "them") +
        " closed, or unlock " + (one ? "it" : "them") + " under Locked Files, and try again:";
    for (const auto& document : locked) text += "\n" + document;
    return text;
}

std::string conversionQuestion(const ConversionSurvey& survey, const std::string& networkPath) {
    const bool one = survey.entries == 1;
    std::string text = std::to_string(survey.entries) + (one ? " file in Current Files" : " files in Current Files") +
                       " will be converted to the new key.";
    if (survey.outside > 0)
        text += "  " + std::to_string(survey.outside) + " of them " + (survey.outside == 1 ? "lies" : "lie") +
                " outside the network folder " + networkPath + ".";
    return text + "  Are you sure you want to do this?";
}

std::optional<std::string> conversionCannotStart(const std::string& networkPath, const std::string& oldKey,
                                                 const std::string& newKey) {
    for (const auto& [name, role] :
         {std::pair{"Vrkdec.dat", "The library's list of decrypted files"},
          std::pair{kPlainCopy, "The plain working copy"}, std::pair{kCipherCopy, "The encrypted working copy"}}) {
        if (auto problem = cannotWrite(name, role)) return problem;
    }
    const std::vector<std::string> keys = shared::presentEntries(shared::kKeyListFile);
    if (std::find(keys.begin(), keys.end(), newKey) == keys.end())
        return "The new key " + newKey + " is not in the key list " + shared::kKeyListFile;
    if (std::find(keys.begin(), keys.end(), oldKey) == keys.end()) {
        if (auto problem = cannotWrite(shared::kKeyListFile, "The key list, which must keep the current key,"))
            return problem;
    }
    if (!shared::networkFolderClock(networkPath)) return "The network folder " + networkPath + " cannot be written";
    return std::nullopt;
}

ConversionStart beginConversion(Library& library, const std::string& networkPath, const std::string& oldKey,
                                const std::string& newKey, bool allowDriveC) {
    ConversionStart start;
    if ((start.refusal = conversionCannotStart(networkPath, oldKey, newKey))) return start;
    JournalState state;
    ConversionJournal& journal = state.journal;
    journal.networkPath = networkPath;
    journal.oldKey = oldKey;
    journal.newKey = newKey;
    sortEntries(journal, linesOf(networkPath + kFilesFile), allowDriveC);
    // One step for the launchers: with nothing else locked, the documents are locked and the new
    // key made current, so that no launcher is in a cycle under the old key, and none starts one.
    start.locked = shared::lockAlone(networkPath, journal.documents, [&](int64_t shareNow) {
        state.holding = {platform::hostName(), platform::currentProcessId(), shareNow};
        keepKeysListed(oldKey);
        writeJournal(library, state);
        try {
            settleKey(state, {});
        } catch (...) {
            kJournal.remove();
            kJournal.wipeRemains(library);
            throw;
        }
    });
    if (start.locked.empty()) start.journal = std::move(journal);
    return start;
}

ConversionStart beginConversionOf(Library& library, const std::string& networkPath, const std::string& oldKey,
                                  const std::string& newKey, const std::vector<std::string>& documents) {
    ConversionStart start;
    if ((start.refusal = conversionCannotStart(networkPath, oldKey, newKey))) return start;
    if (!(start.locked = shared::lockDocuments(networkPath, documents)).empty()) return start;
    JournalState state;
    ConversionJournal& journal = state.journal;
    journal.networkPath = networkPath;
    journal.oldKey = oldKey;
    journal.newKey = newKey;
    journal.documents = documents;
    journal.converted.assign(documents.size(), false);
    if (const auto holding = shared::holdingOf(networkPath, documents.front())) state.holding = *holding;
    try {
        writeJournal(library, state);
        // The key in force is the new key already, and no entry leaves the list: both are done.
        kJournal.mark(kKeyWrittenTag, 0, "key.dat");
        kJournal.mark(kListWrittenTag, 0, "Files.dat");
    } catch (...) {
        kJournal.remove();
        kJournal.wipeRemains(library);
        shared::unlockDocumentsHeldBy(networkPath, documents, state.holding);
        throw;
    }
    start.journal = std::move(journal);
    return start;
}

ConversionResult runConversion(Library& library, ConversionJournal given, const ConversionHooks& hooks,
                               const PipelineOptions& pipeline) {
    // The journal on disk is the one to follow: it knows what the last run did.
    std::optional<JournalState> read = readJournal(library);
    JournalState state = read ? std::move(*read) : JournalState{std::move(given), {}, false, false};
    ConversionJournal& journal = state.journal;
    removeWorkingCopies(library);  // left by an interrupted run
    LibraryKey key(library);
    // The new key is current before any document moves to it.
    settleLists(state, hooks);
    ConversionResult result;
    result.duplicates = journal.duplicates;
    result.gone = journal.gone;
    std::vector<size_t> order;
    for (size_t i = 0; i < journal.documents.size(); ++i) {
        if (journal.converted[i]) {
            completeReplacement(journal.documents[i]);  // a copy may still wait beside it
            ++result.converted;
        } else {
            removeScratchOf(journal.documents[i]);  // an unfinished copy
            order.push_back(i);
        }
    }
    ConversionSeals seals(journal);
    PipelineSteps steps;
    steps.newContent = [&](size_t index, std::string& content) {
        return convertedContent(journal, index, content, key, hooks, seals);
    };
    steps.byName = [&](size_t index) { convertByName(journal, index, key, hooks, seals); };
    steps.written = [&](size_t index) { markConverted(journal, index, hooks); };
    steps.placed = [&](size_t) { stepDone(hooks, "replaced"); };
    steps.finished = [&](size_t) { ++result.converted; };
    // A document that cannot be converted now stays under the old key, locked, and is tried again.
    steps.failed = [&](size_t index, const platform::VbError& error) {
        if (seals.left.contains(index))
            result.left.push_back(journal.documents[index] + " (" + error.detail() + ")");
        else
            result.pending.push_back(journal.documents[index] + " (" + reasonOf(error) + ")");
        return true;
    };
    runPipeline(journal.documents, order, steps, pipeline);
    finish(state, key, hooks, seals);
    return result;
}

std::optional<ConversionJournal> findInterruptedConversion(Library& library) {
    std::optional<JournalState> state = readJournal(library);
    if (!state) return std::nullopt;
    return std::move(state->journal);
}

std::string conversionMessage(const ConversionResult& result) {
    std::string text = ' ' + std::to_string(result.converted) + " files were converted.";
    const auto named = [&](const std::vector<std::string>& entries) {
        for (const auto& entry : entries) text += "\n" + entry;
    };
    if (!result.gone.empty()) {
        const size_t n = result.gone.size();
        text += "\n\n" + std::to_string(n) + (n == 1 ? " entry" : " entries") + " of Current Files named no " +
                "document that can be reached and " + (n == 1 ? "was" : "were") + " left out of the list:";
        named(result.gone);
    }
    if (!result.duplicates.empty()) {
        const size_t n = result.duplicates.size();
        text += "\n\n" + std::to_string(n) + (n == 1 ? " entry" : " entries") + " of Current Files named a document " +
                "that another entry names too; it was converted once:";
        named(result.duplicates);
    }
    if (!result.left.empty()) {
        const size_t n = result.left.size();
        text += "\n\n" + std::to_string(n) + (n == 1 ? " document is" : " documents are") +
                " not under the key converted from and " + (n == 1 ? "was" : "were") + " left as " +
                (n == 1 ? "it is" : "they are") + ":";
        named(result.left);
    }
    if (!result.pending.empty()) {
        const size_t n = result.pending.size();
        text += "\n\n" + std::to_string(n) + (n == 1 ? " document" : " documents") + " could not be converted now.  " +
                (n == 1 ? "It stays" : "They stay") +
                " under the old key, in Current Files and locked, so that no launcher opens " +
                (n == 1 ? "it" : "them") + " under the new key; the console tries again each time it starts:";
        named(result.pending);
    }
    return text;
}

}  // namespace varkel::admin
