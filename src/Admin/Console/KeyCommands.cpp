// "Set Key" and "Generate Keys".
#include "Commands.h"

#include "ConsoleLists.h"
#include "Conversion.h"
#include "KeyGeneration.h"
#include "Numbers.h"
#include "Replacement.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

namespace varkel::admin {
namespace {

const char* const kKeyNotDigits =
    "A key is a string of digits.  Please select a key from the list or type one, and try again.";

}  // namespace

std::string setKeyCommand(const NetworkFolder& network, Library& library, Prompts& prompts, const std::string& key) {
    if (!isKeyString(key)) {
        prompts.tell(kKeyNotDigits);
        return key;
    }
    // Documents still waiting for a conversion must end under the key it converts to.
    if (const auto pending = findInterruptedConversion(library); pending && pending->newKey != key) {
        prompts.tell("A conversion to the key " + pending->newKey +
                     " is not finished yet, so no other key can be set "
                     "now.  The console converts the documents that wait when it starts.");
        return network.keyInForce();
    }
    // Documents already registered stay encrypted under the key that is current now.
    if (const size_t registered = documentsUnderOtherKey(network, key); registered > 0) {
        if (!prompts.ask(keyChangeQuestion(registered), "Set Key", Prompts::Default::No))
            return network.keyInForce();  // the box shows the key still in force
    }
    setKey(network, library, key);
    prompts.tell("Key has been set to " + key);
    return key;
}

std::optional<std::vector<std::string>> generateKeysCommand(Prompts& prompts, const std::string& count,
                                                            const std::string& digits, GenerateMode mode) {
    if (const auto problem = checkGenerateInput(count, digits)) {
        prompts.tell(*problem);
        return std::nullopt;
    }
    std::vector<std::string> keys;
    if (mode == GenerateMode::Add) keys = shared::presentEntries(shared::kKeyListFile);
    DigitSource source;
    for (std::string& key : generateKeys(platform::val(count), platform::val(digits), source))
        keys.push_back(std::move(key));
    replaceSecretFile(shared::kKeyListFileGenerated, keys);
    return keys;
}

}  // namespace varkel::admin
