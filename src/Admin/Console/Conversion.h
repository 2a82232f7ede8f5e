// Converting every registered document from the current key to a new one.
//
// The conversion proves first that it can do its work (the working folder's files, the key
// list, the network folder), and changes nothing when it cannot. It then locks every document it
// converts, in one change of the lock list, and makes the new key current at once: from then on
// a launcher opens no document under the old key (those left are locked), and a document it makes
// is made under the new key. Each document is decrypted under the old key into an owner-only
// scratch file in the working folder, encrypted under the new key into a scratch file beside the
// document, and takes the document's place by one rename; it is then unlocked. A journal in the
// working folder holds both keys and the documents, and marks each converted one, so no document
// is converted twice. A document that cannot be converted now (the share unreachable for a
// moment, a full disk, a folder it may not write in) is never given up: it stays registered,
// locked and under the old key, and the console tries it again at each start, naming it, until
// it is done; only then does the journal go. A document that is not under the key converted
// from (its seal says so, or, unsealed or changed since its seal, it does not decrypt into what
// its name promises) is left as it is and named: no document is encrypted under a second key
// on top of a first. Every converted document is sealed under the new key before it is unlocked.
#pragma once

#include "DocumentPipeline.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel::shared {
class Library;
}

namespace varkel::admin {

inline constexpr const char* kJournalFile = "Convert.jnl";  // in the working folder

struct ConversionJournal {
    std::string networkPath;  // ends in "\"
    std::string oldKey;
    std::string newKey;
    std::vector<std::string> documents;   // each document to convert once, locked until converted
    std::vector<std::string> dropped;     // entries that leave the current-files list: no document, or on C:
    std::vector<std::string> gone;        // of them, those whose folder or drive is not there, or no file
    std::vector<std::string> duplicates;  // entries naming a document already among `documents`
    std::vector<bool> converted;          // per document: it is under the new key
};

struct ConversionResult {
    int32_t converted = 0;
    std::vector<std::string> gone;        // entries that named no document that can be reached: left out
    std::vector<std::string> pending;     // "document (why)": still under the old key, locked, tried again
    std::vector<std::string> duplicates;  // entries converted under another name of their document
    // "document (why)": not under the key converted from (its seal names another, or decrypted
    // under it, it is not what its name promises): left as it is, never encrypted twice.
    std::vector<std::string> left;
};

struct ConversionHooks {
    std::function<void(const std::string&)> progress;  // a line for the window to show
    std::function<void(std::string_view)> afterStep;   // after each step that reaches the disk
};

// What a conversion would work on, read before anything changes.
struct ConversionSurvey {
    size_t entries = 0;               // entries that would be converted
    size_t outside = 0;               // of them, outside the network folder
    std::vector<std::string> locked;  // every document in the lock list, each once
};
ConversionSurvey surveyConversion(const std::string& networkPath, bool allowDriveC);

// The refusal that names the documents in use, and the question asked before converting.
std::string lockedDocumentsMessage(const std::vector<std::string>& locked);
std::string conversionQuestion(const ConversionSurvey& survey, const std::string& networkPath);

// What keeps a conversion from starting, said so that the administrator can mend it; nothing
// when it can start: the working folder's files it makes (the library's decrypted-file list,
// the plain and the encrypted working copy) can be made and written, the key list holds the new
// key and holds, or can take, the current one, and the network folder can be written.
std::optional<std::string> conversionCannotStart(const std::string& networkPath, const std::string& oldKey,
                                                 const std::string& newKey);

// Checks, locks every document and writes the journal, then makes the new key current. When a
// document is in use (a launcher locked it meanwhile), the locks taken are released again,
// nothing else has changed, and `locked` names the documents in use; when the conversion cannot
// start, `refusal` says why.
struct ConversionStart {
    std::optional<ConversionJournal> journal;
    std::vector<std::string> locked;
    std::optional<std::string> refusal;
};
ConversionStart beginConversion(shared::Library& library, const std::string& networkPath, const std::string& oldKey,
                                const std::string& newKey, bool allowDriveC);

// The same for `documents` found under `oldKey`, an older key of the key list, to `newKey`, the
// key in force, which stays as it is: locked in one change of the lock list (those in use
// named in `locked`, and nothing changed), the current-files list left as it is.
ConversionStart beginConversionOf(shared::Library& library, const std::string& networkPath, const std::string& oldKey,
                                  const std::string& newKey, const std::vector<std::string>& documents);

// Converts the documents the journal has not marked converted, unlocking each once it is done,
// and takes the dropped entries out of the current-files list. With every document converted the
// journal goes; a document that could not be converted stays locked under the old key, and the
// journal stays for the next start. The library is left set up with the new key. The documents
// are read and written back through the pipeline; a link or a large document is converted by name.
ConversionResult runConversion(shared::Library& library, ConversionJournal journal, const ConversionHooks& hooks = {},
                               const PipelineOptions& pipeline = {});

// The journal of an unfinished conversion, if there is one; wipes the remains of a journal that a
// finished conversion removed. A journal that cannot be read raises VbError.
std::optional<ConversionJournal> findInterruptedConversion(shared::Library& library);

// The converted-count message, naming the documents still under the old key and the duplicates.
std::string conversionMessage(const ConversionResult& result);

}  // namespace varkel::admin
