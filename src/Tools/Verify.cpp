// vrk verify: documents checked against a seal list, from a shell, for scripts and cron.
#include "Commands.h"
#include "File.h"
#include "Seals.h"
#include "VbError.h"

#include <iostream>
#include <ostream>

namespace varkel::tools {
namespace {

// The first line is the usage line repeated after a usage error; the states listed are the strings
// `check` returns.
const char* const kVerifyHelp =
    "usage: vrk verify [-q] (--key DIGITS | --key-file PATH) SEALS [DOCUMENT...]\n"
    "\n"
    "Checks documents against the seal list SEALS (a network folder's Seals.dat, or a copy of\n"
    "it): each DOCUMENT, named as the list names it ('N:\\Docs\\report.doc'), or every document\n"
    "the list seals. The key is the organisation key the documents should be under. Prints one\n"
    "line a document, its state, a tab and its name:\n"
    "  intact     sealed under the key, and its bytes are those sealed\n"
    "  changed    its bytes or length are not those sealed\n"
    "  other-key  sealed under another key\n"
    "  unsealed   the list holds no seal for it\n"
    "  missing    it cannot be found or read\n"
    "Nothing is decrypted and nothing is changed. Lines of SEALS that are no seals are counted\n"
    "on standard error. -q prints nothing; the exit status still tells.\n"
    "Exit status: 0 every document is intact, 1 one is not (or SEALS cannot be read), 2 usage.\n";

// The switch covers the four verdicts; the final return only serves a value outside them.
const char* stateOf(shared::SealVerdict verdict) {
    switch (verdict) {
        case shared::SealVerdict::Intact:
            return "intact";
        case shared::SealVerdict::Changed:
            return "changed";
        case shared::SealVerdict::OtherKey:
            return "other-key";
        case shared::SealVerdict::Unsealed:
            return "unsealed";
    }
    return "unsealed";
}

// The document's state; "missing" when it cannot be read.
const char* check(const shared::SealList& seals, const shared::SealKey& key, const std::string& document) {
    // A document the list holds no seal for is reported without its file being read.
    const auto seal = seals.find(document);
    if (!seal) return "unsealed";
    try {
        // A `VbError` while sealing the document's current bytes, such as a missing or unreadable
        // file, becomes "missing" rather than ending the run.
        return stateOf(shared::judgeSeal(seal, key.sealOf(document, document)));
    } catch (const platform::VbError&) {
        return "missing";
    }
}

}  // namespace

int runVerify(const Arguments& args, std::ostream& out, std::ostream& err) {
    return runSubcommand("verify", kVerifyHelp, args, kKeyOption, out, err, [&](const Options& o) {
        // The first operand is the seal list, so running with none is a usage error (status 2).
        if (o.operands.empty()) throw UsageError("no seal list given");
        const std::string key = resolveKey(o, std::cin);
        const NamedFile list = nameFile(o.operands.front());
        checkInput(list, false);
        // Read through the drive-map name that `checkInput` has just checked.
        const shared::SealList seals = shared::SealList::readFile(list.library);
        if (!seals.problem().empty()) {
            report(err, FileProblem{list.shown, 0, seals.problem()});
            // With a problem and no spoilt lines the list was not read at all. With spoilt lines
            // the problem is reported and the readable seals are still checked.
            if (seals.spoiltLines() == 0) return 1;  // not read at all
        }
        std::vector<std::string> documents(o.operands.begin() + 1, o.operands.end());
        // With no documents named, every document in the list is checked, in list order.
        if (documents.empty())
            for (const shared::Seal& seal : seals.seals()) documents.push_back(seal.document);
        const shared::SealKey sealKey(key);
        // Spoilt lines alone make the status 1, even when every document checked is intact.
        bool allIntact = seals.spoiltLines() == 0;
        for (const std::string& document : documents) {
            // Every document is checked and printed even after one fails, since `check` runs
            // before the `&&`.
            const std::string state = check(seals, sealKey, document);
            allIntact = allIntact && state == "intact";
            if (!o.quiet) out << state << '\t' << document << '\n';
        }
        return allIntact ? 0 : 1;
    });
}

}  // namespace varkel::tools
