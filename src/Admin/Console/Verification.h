// Verify Files: every registered document checked against its seal, the key of the key list a
// document is under when it is not the current one, and the two repairs the report offers:
// documents under an older key of the list converted to the current key (journaled and sealed
// as a conversion is), and unsealed documents that decrypt into what their names promise sealed.
//
// Nothing is decrypted in place: a document's content is judged from its first bytes, copied
// into the working folder and decrypted there (the cipher runs from a document's first byte, so
// the first bytes of a document decrypt on their own into the first bytes of its content).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varkel::shared {
class Library;
}

namespace varkel::admin {

enum class Finding {
    Intact,    // sealed under the current key, and its bytes are those sealed
    Changed,   // its bytes or length are not those sealed
    OtherKey,  // sealed under another key
    Unsealed,  // no seal
    Missing,   // registered, but not there or not readable
};

struct VerifiedDocument {
    std::string document;
    Finding finding = Finding::Unsealed;
    // The key of the key list the document is under, when it was found: for a seal of another
    // key by its id, for an unsealed document by its content. Empty when unknown.
    std::string key;
    size_t keyNumber = 0;  // its place in the key list, from 1; 0 when unknown
};

struct VerificationReport {
    std::vector<VerifiedDocument> documents;
    std::string currentKey;
    bool cancelled = false;   // the documents checked before the cancel are reported
    std::string sealProblem;  // why the seal list, or some of its lines, could not be read
};

// Checks `documents` (the registered ones) in the network folder; `keepGoing(done, total)` is
// asked after each document, and false cancels. The library is left set up with the current key.
VerificationReport verifyDocuments(shared::Library& library, const std::string& networkPath,
                                   const std::vector<std::string>& documents, const std::string& currentKey,
                                   const std::vector<std::string>& keyList,
                                   const std::function<bool(size_t, size_t)>& keepGoing = {});

// Whether the document's first bytes, decrypted under the key the library has set up, are what
// its name promises; nothing when the document cannot be read.
std::optional<bool> decryptsIntoItsKind(shared::Library& library, const std::string& document);

// The documents found under an older key of the list, by that key.
std::map<std::string, std::vector<std::string>> convertibleDocuments(const VerificationReport& report);
// The unsealed documents that decrypt under the current key into what their names promise.
std::vector<std::string> sealableDocuments(const VerificationReport& report);

// What a finding is called in the report.
const char* findingName(Finding finding);
// The report as text: a summary line, then one line a document that is not intact.
std::string reportText(const VerificationReport& report);

}  // namespace varkel::admin
