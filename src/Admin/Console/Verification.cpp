/*
 * Checks each registered document against the seal list under the current key, and judges an
 * unsealed document by decrypting its first bytes through the library and testing them against the
 * kind its name promises. verifyDocuments first judges every document under the current key. It
 * then tries the unsealed documents that did not fit under each other key of the list, and finally
 * sets the current key up again and numbers the keys it found. The library's set-up key is shared
 * state: decryptsIntoItsKind decrypts under whatever key is set, so each pass must call key.use
 * first. The other functions only read the finished report, to pick the documents for the two
 * repairs or to render it as text.
 */
#include "Verification.h"

#include "ContentKind.h"
#include "File.h"
#include "Journal.h"
#include "Library.h"
#include "Seals.h"
#include "VbError.h"
#include "WorkingCopies.h"

#include <optional>

namespace varkel::admin {

// Only a failure to open or read the document gives nothing; the decryption and the kind test run
// outside the try.
std::optional<bool> decryptsIntoItsKind(shared::Library& library, const std::string& document) {
    std::string head(shared::kContentHead, '\0');
    try {
        const platform::File file(document, platform::OpenMode::Input);
        size_t size = 0;
        // readAt may return fewer bytes than asked, so it loops until the head is full or a read
        // returns 0; a document shorter than kContentHead gives a shorter head.
        for (size_t n; size < head.size() && (n = file.readAt(size, head.data() + size, head.size() - size)) > 0;)
            size += n;
        head.resize(size);
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
    writeWorkingCopy(kCipherCopy, head);
    std::string SdkArg = std::string(kCipherCopy) + ' ' + kPlainCopy;
    // The library is handed both working copies in one argument, cipher copy first, separated by a
    // single space.
    library.binaryFileDec(SdkArg);
    const bool fits = !shared::fileKindMismatch(document, kPlainCopy);
    removeWorkingCopies(library);  // the plain copy wiped
    return fits;
}

namespace {

// The key of `keys` whose id a seal names; empty when none.
std::string keyWithId(const std::vector<std::string>& keys, const std::string& id) {
    // With two keys of the same id, the first in the list is returned.
    for (const std::string& key : keys)
        if (shared::SealKey(key).id() == id) return key;
    return {};
}

// Its place in the list, from 1; 0 when it is not there.
size_t placeOf(const std::vector<std::string>& keys, const std::string& key) {
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i + 1;
    return 0;
}

}  // namespace

VerificationReport verifyDocuments(shared::Library& library, const std::string& networkPath,
                                   const std::vector<std::string>& documents, const std::string& currentKey,
                                   const std::vector<std::string>& keyList,
                                   const std::function<bool(size_t, size_t)>& keepGoing) {
    VerificationReport report;
    report.currentKey = currentKey;
    const shared::SealList seals = shared::SealList::read(networkPath);
    report.sealProblem = seals.problem();
    const shared::SealKey current(currentKey);
    shared::LibraryKey key(library);
    key.use(currentKey);
    std::vector<size_t> unreadable;  // unsealed documents that are not their kind under the current key
    for (size_t i = 0; i < documents.size(); ++i) {
        VerifiedDocument checked;
        checked.document = documents[i];
        const auto seal = seals.find(documents[i]);
        try {
            checked.finding = [&] {
                // A VbError raised while sealing the document's bytes, as when the file is gone,
                // is caught below and makes it Missing.
                switch (shared::judgeSeal(seal, current.sealOf(documents[i], documents[i]))) {
                    case shared::SealVerdict::Intact:
                        return Finding::Intact;
                    case shared::SealVerdict::Changed:
                        return Finding::Changed;
                    case shared::SealVerdict::OtherKey:
                        return Finding::OtherKey;
                    case shared::SealVerdict::Unsealed:
                        return Finding::Unsealed;
                }
                // Reached only for a verdict value outside the four named ones.
                return Finding::Unsealed;
            }();
        } catch (const platform::VbError&) {
            checked.finding = Finding::Missing;
        }
        if (checked.finding == Finding::Intact) checked.key = currentKey;
        // When no key of the list has the seal's id, the key stays empty and the report shows
        // "under no key of the key list".
        if (checked.finding == Finding::OtherKey) checked.key = keyWithId(keyList, seal->keyId);
        // Three outcomes: unreadable becomes Missing, fitting takes the current key, and not
        // fitting is kept by index for the passes under the other keys.
        if (checked.finding == Finding::Unsealed) {
            const auto fits = decryptsIntoItsKind(library, documents[i]);
            if (!fits) checked.finding = Finding::Missing;
            if (fits && *fits) checked.key = currentKey;
            if (fits && !*fits) unreadable.push_back(i);
        }
        report.documents.push_back(std::move(checked));
        // Asked with the count done so far, e.g. (3, 10) after the third of ten. On a cancel the
        // current document is already in the report, so indices in unreadable still point into
        // report.documents.
        if (keepGoing && !keepGoing(i + 1, documents.size())) {
            report.cancelled = true;
            break;
        }
    }
    // The others by the keys of the list, one key set up at a time.
    for (const std::string& other : keyList) {
        // The current key was tried in the first pass, and once every document has found a key no
        // more keys are set up.
        if (other == currentKey || unreadable.empty() || report.cancelled) continue;
        key.use(other);
        // A document leaves the list at the first key that fits, so a later key in the list never
        // replaces it.
        std::erase_if(unreadable, [&](size_t i) {
            const auto fits = decryptsIntoItsKind(library, documents[i]);
            if (fits && *fits) report.documents[i].key = other;
            return fits && *fits;
        });
    }
    key.use(currentKey);
    for (VerifiedDocument& d : report.documents)
        if (!d.key.empty()) d.keyNumber = placeOf(keyList, d.key);
    return report;
}

std::map<std::string, std::vector<std::string>> convertibleDocuments(const VerificationReport& report) {
    std::map<std::string, std::vector<std::string>> byKey;
    // Grouped by key, so that each group can be converted with one key set up.
    for (const VerifiedDocument& d : report.documents)
        if ((d.finding == Finding::OtherKey || d.finding == Finding::Unsealed) && !d.key.empty() &&
            d.key != report.currentKey)
            byKey[d.key].push_back(d.document);
    return byKey;
}

std::vector<std::string> sealableDocuments(const VerificationReport& report) {
    std::vector<std::string> documents;
    for (const VerifiedDocument& d : report.documents)
        if (d.finding == Finding::Unsealed && d.key == report.currentKey) documents.push_back(d.document);
    return documents;
}

const char* findingName(Finding finding) {
    switch (finding) {
        case Finding::Intact:
            return "intact";
        case Finding::Changed:
            return "changed outside the system";
        case Finding::OtherKey:
            return "under another key";
        case Finding::Unsealed:
            return "unsealed";
        case Finding::Missing:
            return "missing";
    }
    return "unsealed";
}

std::string reportText(const VerificationReport& report) {
    std::map<Finding, size_t> counts;
    // Findings with no document count 0 through the map's default, so the summary always names all
    // five.
    for (const VerifiedDocument& d : report.documents) ++counts[d.finding];
    std::string text = std::to_string(report.documents.size()) + " documents checked" +
                       (report.cancelled ? " (cancelled before the end)" : "") + ":";
    // E.g. "10 documents checked: 7 intact, 1 changed outside the system, 0 under another key, 2
    // unsealed, 0 missing."
    for (const Finding f : {Finding::Intact, Finding::Changed, Finding::OtherKey, Finding::Unsealed, Finding::Missing})
        text += " " + std::to_string(counts[f]) + " " + findingName(f) + (f == Finding::Missing ? "." : ",");
    if (!report.sealProblem.empty()) text += "\nThe seal list: " + report.sealProblem;
    for (const VerifiedDocument& d : report.documents) {
        if (d.finding == Finding::Intact) continue;
        text += "\n" + d.document + "\t" + findingName(d.finding);
        // The first branch marks the documents that sealableDocuments offers; the second marks
        // those that convertibleDocuments offers.
        if (d.finding == Finding::Unsealed && d.key == report.currentKey)
            text += ", readable under the current key";
        else if (!d.key.empty() && d.key != report.currentKey)
            text += ", under key " + std::to_string(d.keyNumber) + " of the key list";
        else if (d.finding == Finding::OtherKey || d.finding == Finding::Unsealed)
            text += ", under no key of the key list";
    }
    return text;
}

}  // namespace varkel::admin
