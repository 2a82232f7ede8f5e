// The console's start-up load, the choice of the network folder and the closing.
#include "Commands.h"

#include "ConsoleLists.h"
#include "Conversion.h"
#include "FolderEncryption.h"
#include "Library.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

namespace varkel::admin {
namespace {

const char* const kNoNetworkMessage =
    "The Network Path must be defined before any other utilities can be performed.  Please define it at once.";
const char* const kNoKeyMessage =
    "No Key has been defined as yet.  Your users cannot use this system until keys have been generated and "
    "selected for use, or if this is the result of a transfer, the files are restored.";

// A command that was interrupted (the console killed, the machine down) is finished before
// anything reads the key or the lists: until then documents lie under both keys, or lie
// encrypted but unregistered.
void finishInterruptedCommands(Library& library, Prompts& prompts, const Progress& progress) {
    if (std::optional<EncryptionJournal> journal = findInterruptedEncryption(library)) {
        size_t encrypted = 0;
        {
            const Working working(progress);
            encrypted = runEncryption(library, std::move(*journal));
        }
        prompts.tell("A folder encryption was interrupted.  It has now been finished: " + std::to_string(encrypted) +
                     (encrypted == 1 ? " file is" : " files are") + " encrypted and listed in Current Files.");
    }
    if (std::optional<ConversionJournal> journal = findInterruptedConversion(library)) {
        ConversionResult result;
        {
            const Working working(progress);
            result = runConversion(library, std::move(*journal));
        }
        prompts.tell("A conversion to a new key was interrupted.  It has now been finished. " + conversionMessage(result));
    }
}

}  // namespace

ConsoleState startUp(Library& library, Prompts& prompts, const Progress& progress) {
    ConsoleState state;
    state.network = NetworkFolder::fromWorkingFolder();
    if (!state.network) {
        prompts.tell(kNoNetworkMessage);
        return state;
    }
    const NetworkFolder& network = *state.network;
    finishInterruptedCommands(library, prompts, progress);
    // A key.dat that holds only a blank line is there: it gives no key, and no message.
    const std::string keyFile = network.file(shared::kKeyFile);
    if (shared::FilePresent(keyFile))
        state.key = shared::readFirstEntry(keyFile);
    else
        prompts.tell(kNoKeyMessage);
    if (!state.key.empty()) shared::LibraryKey(library).setUp(state.key);
    state.keyList = shared::presentEntries(shared::kKeyListFile);
    state.locks = lockedFiles(network);
    state.files = currentFiles(network);
    return state;
}

void warnAboutCaches(const std::optional<NetworkFolder>& network, Prompts& prompts) {
    if (!network) return;
    if (const std::string warning = network->cacheWarning(); !warning.empty()) prompts.tell(warning);
}

void chooseNetworkFolder(const std::string& folder) { NetworkFolder::choose(folder); }

void shutDownCommand(Library& library) {
    std::string SdkArg;
    library.shutDown(SdkArg);
}

}  // namespace varkel::admin
