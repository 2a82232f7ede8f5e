// "Encrypt New Folder..." and "Convert Files": the commands that change many documents.
#include "Commands.h"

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
std::optional<FolderPlan> plannedAndConfirmed(const NetworkFolder& network, Prompts& prompts, const std::string& folder) {
    // Compared with the list as it is on disk now.
    const FolderPlan plan = planFolder(folder, network.path(), currentFiles(network));
    if (plan.toEncrypt.empty()) {
        prompts.tell(nothingToEncryptMessage(folder, plan));
        return std::nullopt;
    }
    const std::string question = "All the files in " + folder + " will be encrypted.  Are you sure you want to do this?";
    if (!prompts.ask(question, "Encrypt Confirm", Prompts::Default::Yes)) return std::nullopt;
    return plan;
}

// The refusal of a conversion that cannot start, or nothing.
std::optional<std::string> conversionRefusal(const NetworkFolder& network, const std::optional<std::string>& newKey) {
    if (!newKey) return kNoNewKey;
    if (!shared::FilePresent(network.file(shared::kFilesFile))) return kNoFiles;
    // The documents are encrypted under the key the console set up from the key file.
    if (!shared::FilePresent(network.file(shared::kKeyFile))) return kNoCurrentKey;
    if (!isKeyString(*newKey)) return kNewKeyNotDigits;
    return std::nullopt;
}

}  // namespace

void encryptNewFolderCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                             const std::string& picked, const Progress& progress) {
    if (picked.empty()) return;
    const std::string folder = shared::withTrailingBackslash(picked);
    const std::string key = network.keyInForce();
    if (key.empty()) {
        prompts.tell(kNoKeyToEncrypt);
        return;
    }
    const std::optional<FolderPlan> plan = plannedAndConfirmed(network, prompts, folder);
    if (!plan) return;
    size_t encrypted = 0;
    {
        const Working working(progress);
        const std::string note = leftOutNote(*plan);
        const size_t total = plan->toEncrypt.size();
        working.count(0, total);
        EncryptionHooks hooks;
        hooks.progress = [&](size_t position, const std::string& path) {
            working.count(position - 1, total);
            working.line("Encrypting " + platform::bareName(path) + note);
        };
        encrypted = runEncryption(library, beginEncryption(library, network.path(), key, plan->toEncrypt), hooks);
    }
    prompts.tell(encryptedMessage(folder, encrypted, *plan));
}

bool convertCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                    const std::optional<std::string>& newKey, bool allowDriveC, const Progress& progress) {
    if (const auto refusal = conversionRefusal(network, newKey)) {
        prompts.tell(*refusal);
        return false;
    }
    // Every registered document must end under the new key: none may be held by a user.
    const ConversionSurvey survey = surveyConversion(network.path(), allowDriveC);
    if (!survey.locked.empty()) {
        prompts.tell(lockedDocumentsMessage(survey.locked));
        return false;
    }
    if (!prompts.ask(conversionQuestion(survey, network.path()), "Convert Confirm", Prompts::Default::Yes)) return false;
    ConversionResult result;
    {
        const Working working(progress);
        ConversionStart start =
            beginConversion(library, network.path(), shared::readFirstEntry(network.file(shared::kKeyFile)), *newKey,
                            allowDriveC);
        if (!start.journal) {  // a launcher locked a document since the check
            prompts.tell(lockedDocumentsMessage(start.locked));
            return false;
        }
        ConversionHooks hooks;
        hooks.progress = [&](const std::string& text) { working.line(text); };
        result = runConversion(library, std::move(*start.journal), hooks);
    }
    prompts.tell(conversionMessage(result));
    return true;
}

}  // namespace varkel::admin
