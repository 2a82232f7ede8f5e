// "Encrypt New Folder..." and "Convert Files": the commands that change many documents.
#include "Commands.h"

#include "CommandRun.h"
#include "ConsoleLists.h"
#include "Conversion.h"
#include "FolderEncryption.h"
#include "KeyGeneration.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "WinPath.h"

namespace varkel::admin {
namespace {

const char* const kNoKeyToEncrypt =
    "No Key has been defined as yet, so there is no key to encrypt under.  Set the current key first.";
const char* const kNoNewKey = "You must select the new key.";
const char* const kNoFiles = "There are no files to process Error.";
const char* const kNoCurrentKey =
    "No Key has been defined as yet, so there is nothing to convert from.  Set the current key first.";
const char* const kNewKeyNotDigits = "The selected key is not a string of digits.  Please select another key.";

// Plans the folder and asks; the plan when the command is to go ahead.
std::optional<FolderPlan> plannedAndConfirmed(const NetworkFolder& network, Prompts& prompts,
                                              const std::string& folder) {
    // Compared with the lists as they are on disk now.
    const FolderPlan plan = planFolder(folder, network.path(), currentFiles(network),
                                       shared::presentLines(network.file(shared::kLockedFile)));
    // Nothing to encrypt ends the command before the question is asked, with a message built from
    // the plan.
    if (plan.toEncrypt.empty()) {
        prompts.tell(nothingToEncryptMessage(folder, plan));
        return std::nullopt;
    }
    const std::string question =
        "All the files in " + folder + " will be encrypted.  Are you sure you want to do this?";
    // Defaults to No, so a dismissed or hurried answer leaves every document as it is.
    if (!prompts.ask(question, "Encrypt Confirm", Prompts::Default::No)) return std::nullopt;
    return plan;
}

// The refusal of a conversion that cannot start, or nothing.
std::optional<std::string> conversionRefusal(const NetworkFolder& network, Library& library,
                                             const std::optional<std::string>& newKey) {
    // The checks run in this order, so the administrator is told the first missing thing: the new
    // key, then the files list, then the key file, then the key's form.
    if (!newKey) return kNoNewKey;
    if (!shared::FilePresent(network.file(shared::kFilesFile))) return kNoFiles;
    // The documents are encrypted under the key the console set up from the key file.
    if (!shared::FilePresent(network.file(shared::kKeyFile))) return kNoCurrentKey;
    if (!isKeyString(*newKey)) return kNewKeyNotDigits;
    // A conversion that is journaled but not finished must end before another starts; otherwise
    // documents would sit under three keys.
    if (const auto pending = findInterruptedConversion(library))
        return "A conversion to the key " + pending->newKey +
               " is not finished yet: documents still wait under the "
               "old key.  The console converts them when it starts; close it and start it again, and convert to "
               "another key once that is done.";
    return std::nullopt;
}

void encryptPlanned(const NetworkFolder& network, Library& library, Prompts& prompts, const std::string& folder,
                    FolderPlan plan, const std::string& key, const Progress& progress) {
    EncryptionResult result;
    {
        const Working working(progress);
        // beginEncryption fills plan.inUse with the documents it finds in use, which is why plan
        // is taken by value here.
        const std::optional<EncryptionJournal> journal =
            beginEncryption(library, network.path(), key, plan.toEncrypt, &plan.inUse);
        const shared::EntrySet inUse(shared::Case::Ignored, plan.inUse);
        // The in-use documents are dropped from the list regardless of case, so `total` and the
        // left-out note count only what will really be encrypted.
        std::erase_if(plan.toEncrypt, [&](const std::string& d) { return inUse.contains(d); });
        // Without a journal nothing is encrypted, and the default EncryptionResult is what the
        // message reports.
        if (journal) {
            const std::string note = leftOutNote(plan);
            const size_t total = plan.toEncrypt.size();
            working.count(0, total);
            EncryptionHooks hooks;
            hooks.progress = [&](size_t position, const std::string& path) {
                // The hook reports 1-based positions; showing position - 1 means the first
                // document reads as 0 of total while it is being encrypted.
                working.count(position - 1, total);
                working.line("Encrypting " + platform::bareName(path) + note);
            };
            result = runEncryption(library, *journal, hooks);
        }
    }
    // Told after the block closes, so the Working display is gone before the message appears.
    prompts.tell(encryptedMessage(folder, result, plan));
}

}  // namespace

std::string stoppedMessage(const std::string& command, const platform::VbError& error, const std::string& then) {
    // For example, the encrypt command gives "\"Encrypt New Folder\" stopped: " followed by the
    // error text, a period, two spaces and `then`.
    return "\"" + command + "\" stopped: " + error.what() + ".  " + then;
}

void encryptNewFolderCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                             const std::string& picked, const Progress& progress) {
    // An empty pick is the folder dialog's Cancel.
    if (picked.empty()) return;
    const std::string folder = shared::withTrailingBackslash(picked);
    // Checked against the picked text as given; the trailing backslash is added only for the
    // messages.
    if (!insideNetworkFolder(picked, network.path())) {
        prompts.tell(outsideNetworkFolderMessage(folder, network.path()));
        return;
    }
    // Checked before the guard is taken, so a console with no key never blocks the other consoles.
    const std::string key = network.keyInForce();
    if (key.empty()) {
        prompts.tell(kNoKeyToEncrypt);
        return;
    }
    // The plan is made inside the guard, so it reflects the lists as they stand while no other
    // many-document command can change them.
    underCommandGuard(network, prompts, kEncryptCommand, [&] {
        const std::optional<FolderPlan> plan = plannedAndConfirmed(network, prompts, folder);
        if (!plan) return;
        try {
            encryptPlanned(network, library, prompts, folder, *plan, key, progress);
        } catch (const platform::VbError& error) {
            prompts.tell(stoppedMessage(kEncryptCommand, error,
                                        "Every document is either as it was or encrypted; the console finishes the "
                                        "command when it starts next."));
        }
    });
}

bool convertCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                    const std::optional<std::string>& newKey, bool allowDriveC, const Progress& progress) {
    if (const auto refusal = conversionRefusal(network, library, newKey)) {
        prompts.tell(*refusal);
        return false;
    }
    bool converted = false;
    underCommandGuard(network, prompts, kConvertCommand, [&] {
        // Every document must end under the new key: none may be in use.
        const ConversionSurvey survey = surveyConversion(network.path(), allowDriveC);
        if (!survey.locked.empty()) {
            prompts.tell(lockedDocumentsMessage(survey.locked));
            return;
        }
        const std::string oldKey = shared::readFirstEntry(network.file(shared::kKeyFile));
        // Checked once before the question and again by beginConversion, which can still refuse
        // after the administrator has said Yes.
        if (const auto cannot = conversionCannotStart(network.path(), oldKey, *newKey)) {
            prompts.tell("The files cannot be converted to a new key now: " + *cannot + ".  Nothing has been changed.");
            return;
        }
        if (!prompts.ask(conversionQuestion(survey, network.path()), "Convert Confirm", Prompts::Default::No)) return;
        ConversionResult result;
        try {
            const Working working(progress);
            ConversionStart start = beginConversion(library, network.path(), oldKey, *newKey, allowDriveC);
            if (start.refusal) {
                prompts.tell("The files cannot be converted to a new key now: " + *start.refusal +
                             ".  Nothing has been changed.");
                return;
            }
            // No journal and no refusal means documents were locked between the survey and the
            // start; nothing was changed.
            if (!start.journal) {  // a launcher locked a document since the check
                prompts.tell(lockedDocumentsMessage(start.locked));
                return;
            }
            ConversionHooks hooks;
            hooks.progress = [&](const std::string& text) { working.line(text); };
            result = runConversion(library, std::move(*start.journal), hooks);
        } catch (const platform::VbError& error) {
            prompts.tell(stoppedMessage(kConvertCommand, error,
                                        "The documents not yet converted stay locked under the old key; the console "
                                        "converts them when it starts next."));
            // Returning true makes the window reload, because the key file may already name the
            // new key.
            converted = true;  // the new key may be current: the window shows what is on disk now
            return;
        }
        prompts.tell(conversionMessage(result));
        converted = true;
    });
    return converted;
}

}  // namespace varkel::admin
