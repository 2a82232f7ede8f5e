// Verify Files and the repairs its report offers.
#include "CommandRun.h"
#include "Commands.h"
#include "Conversion.h"
#include "Library.h"
#include "LockList.h"
#include "Seals.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

namespace varkel::admin {

namespace {

// The registered documents, each once.
std::vector<std::string> registeredDocuments(const NetworkFolder& network) {
    // A line is kept only when the case-ignoring set takes it as new, so "A.DOC" after "a.doc" is
    // dropped and the first spelling in file order wins.
    std::vector<std::string> documents;
    shared::EntrySet seen(shared::Case::Ignored);
    for (const std::string& line : shared::presentLines(network.file(shared::kFilesFile)))
        if (seen.insert(line)) documents.push_back(line);
    return documents;
}

// Each name goes on its own line after a leading line break, so the result can follow a heading
// directly; an empty list gives an empty string.
std::string named(const std::vector<std::string>& documents) {
    std::string text;
    for (const std::string& document : documents) text += "\n" + document;
    return text;
}

}  // namespace

// The report built here is what convertFoundCommand and sealFoundCommand act on; keepGoing is
// passed through unchanged to verifyDocuments.
VerificationReport verifyFilesCommand(const NetworkFolder& network, Library& library,
                                      const std::function<bool(size_t, size_t)>& keepGoing) {
    return verifyDocuments(library, network.path(), registeredDocuments(network), network.keyInForce(),
                           shared::presentEntries(shared::kKeyListFile), keepGoing);
}

bool convertFoundCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                         const VerificationReport& report, const Progress& progress) {
    // Documents are grouped by the older key they were found under, and count sums every group:
    // two keys holding 3 and 1 documents give 4, and the prompt reads "4 documents".
    const auto byKey = convertibleDocuments(report);
    size_t count = 0;
    for (const auto& [key, documents] : byKey) count += documents.size();
    // With nothing to convert the command returns false without asking; a No answer also returns
    // false.
    if (count == 0) return false;
    if (!prompts.ask(std::to_string(count) + (count == 1 ? " document" : " documents") +
                         " found under older keys of the key list will be converted to the current key.  Are you "
                         "sure you want to do this?",
                     "Convert Confirm", Prompts::Default::No))
        return false;
    bool changed = false;
    // changed is set only inside this lambda; a group that is refused or locked leaves it as it
    // was.
    underCommandGuard(network, prompts, kConvertCommand, [&] {
        // Every message added below starts with two line breaks, which substr(2) strips from the
        // first one before it is shown.
        std::string said;
        try {
            const Working working(progress);
            for (const auto& [key, documents] : byKey) {
                // Each key group is started on its own, so a refusal or a lock on one group is
                // reported and the loop moves on to the next.
                ConversionStart start = beginConversionOf(library, network.path(), key, report.currentKey, documents);
                if (start.refusal) {
                    said += "\n\nThese documents cannot be converted now: " + *start.refusal + "." + named(documents);
                    continue;
                }
                // No refusal but no journal means some documents were held by others; start.locked
                // names them.
                if (!start.journal) {
                    said += "\n\n" + lockedDocumentsMessage(start.locked);
                    continue;
                }
                ConversionHooks hooks;
                hooks.progress = [&](const std::string& text) { working.line(text); };
                // The journal is moved into runConversion, and changed becomes true once any group
                // has run.
                said += "\n\n" + conversionMessage(runConversion(library, std::move(*start.journal), hooks));
                changed = true;
            }
        } catch (const platform::VbError& error) {
            said += "\n\n" + stoppedMessage(kVerifyCommand, error,
                                            "The documents not yet converted stay locked under their key; the console "
                                            "converts them when it starts next.");
            changed = true;
        }
        // said is never empty here: count was above zero, so the loop or the catch added at least
        // one message.
        prompts.tell(said.substr(2));
    });
    return changed;
}

bool sealFoundCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                      const VerificationReport& report) {
    // No sealable document means false with no message at all.
    const std::vector<std::string> sealable = sealableDocuments(report);
    if (sealable.empty()) return false;
    std::vector<std::string> inUse;
    // Only the documents this call managed to lock are checked again; those already in use are
    // collected in inUse and reported at the end.
    const std::vector<std::string> locked = shared::lockThoseFree(network.path(), sealable, inUse);
    std::vector<shared::Seal> seals;
    std::vector<std::string> notNow;
    if (!locked.empty()) {
        // The holder is read from the first locked document, and every locked document is unlocked
        // under it on both the error path and the normal path; with no holder nothing is unlocked
        // here.
        const auto holding = shared::holdingOf(network.path(), locked.front());
        try {
            // Judged again while locked: a launcher may have written one since the report.
            shared::LibraryKey key(library);
            key.use(report.currentKey);
            const shared::SealKey sealKey(report.currentKey);
            const shared::SealList now = shared::SealList::read(network.path());
            for (const std::string& document : locked) {
                // A document is set aside when the seal list already has it or when
                // decryptsIntoItsKind gives anything other than true.
                if (now.find(document) || decryptsIntoItsKind(library, document) != true)
                    notNow.push_back(document);
                else
                    seals.push_back(sealKey.sealOf(document, document));
            }
            // All seals are written in one call after the loop, so an error while judging any
            // document writes none of them.
            shared::updateSeals(network.path(), seals);
        } catch (const platform::VbError& error) {
            if (holding) shared::unlockDocumentsHeldBy(network.path(), locked, *holding);
            prompts.tell("The documents could not be sealed (" + std::string(error.what()) + ").  Nothing was sealed.");
            return false;
        }
        if (holding) shared::unlockDocumentsHeldBy(network.path(), locked, *holding);
    }
    // The count covers only seals written: 5 candidates with 1 in use and 1 changed give "3
    // documents were sealed", and if nothing could be locked it reads "0 documents were sealed".
    std::string said = std::to_string(seals.size()) + (seals.size() == 1 ? " document was" : " documents were") +
                       " sealed under the current key.";
    if (!inUse.empty()) said += "\n\nIn use, so not sealed now:" + named(inUse);
    if (!notNow.empty()) said += "\n\nChanged since the check, so not sealed now:" + named(notNow);
    prompts.tell(said);
    // True only when at least one seal was written.
    return !seals.empty();
}

}  // namespace varkel::admin
