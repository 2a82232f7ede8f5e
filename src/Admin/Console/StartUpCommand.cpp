// The console's start-up load, the choice of the network folder and the closing.
#include "Commands.h"

#include "CommandRun.h"
#include "ConsoleLists.h"
#include "Conversion.h"
#include "FolderBrowser.h"
#include "FolderEncryption.h"
#include "Library.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"
#include "VbError.h"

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
void finishEncryption(Library& library, Prompts& prompts, const Progress& progress, EncryptionJournal journal) {
    // The result is declared here so that it outlives the block in which the hourglass is on.
    EncryptionResult result;
    {
        // The Working lives only for the run, so the hourglass is off again before the message box
        // opens.
        const Working working(progress);
        result = runEncryption(library, std::move(journal));
    }
    // With 1 encrypted this reads "1 file is encrypted", with 3 "3 files are". Each failed
    // document then follows on its own line.
    std::string text =
        "A folder encryption was interrupted.  It has now been finished: " + std::to_string(result.encrypted) +
        (result.encrypted == 1 ? " file is" : " files are") + " encrypted and listed in Current Files.";
    if (!result.failed.empty()) text += "  " + std::to_string(result.failed.size()) + " could not be encrypted:";
    for (const std::string& failed : result.failed) text += "\n" + failed;
    prompts.tell(text);
}

void finishConversion(Library& library, Prompts& prompts, const Progress& progress, ConversionJournal journal) {
    ConversionResult result;
    {
        const Working working(progress);
        result = runConversion(library, std::move(journal));
    }
    // An empty pending list means every document was converted; otherwise the message says the
    // conversion still waits.
    prompts.tell(std::string(result.pending.empty() ? "A conversion to a new key was interrupted.  It has now been "
                                                      "finished. "
                                                    : "A conversion to a new key is not finished yet. ") +
                 conversionMessage(result));
}

void finishInterruptedCommands(const NetworkFolder& network, Library& library, Prompts& prompts,
                               const Progress& progress) {
    // Both journals are looked up before the guard, and the guard is not entered at all when
    // neither one exists.
    std::optional<EncryptionJournal> encryption = findInterruptedEncryption(library);
    std::optional<ConversionJournal> conversion = findInterruptedConversion(library);
    if (!encryption && !conversion) return;
    underCommandGuard(network, prompts, kFinishCommand, [&] {
        try {
            // Encryption is finished before conversion. If it raises, the catch below also skips
            // the conversion, which is left for the next start.
            if (encryption) finishEncryption(library, prompts, progress, std::move(*encryption));
            if (conversion) finishConversion(library, prompts, progress, std::move(*conversion));
        } catch (const platform::VbError& error) {
            prompts.tell(stoppedMessage(kFinishCommand, error, "The console tries again when it starts next."));
        }
    });
}

const char* const kUnreadableLists = "These system files cannot be read, and are shown empty:";
const char* const kRepairAdvice =
    "Unlock All writes a new Locked.dat, Set Key a new key.dat, and Restore Files brings back saved copies "
    "of the lists.";

// What a list read at start-up gives; one that cannot be read is named in `unreadable` and
// taken as empty, so that the console still starts and the administrator can repair it.
template <typename Read>
auto readOrNote(const std::string& file, std::vector<std::string>& unreadable, Read read) -> decltype(read()) {
    // The fallback is a value-initialized result: an empty list, an empty string or an empty
    // optional<bool>. The note reads "file: error text (detail)", with the bracket only when there
    // is a detail.
    try {
        return read();
    } catch (const platform::VbError& error) {
        unreadable.push_back(file + ": " + platform::vbErrorText(error.number()) +
                             (error.detail().empty() ? "" : " (" + error.detail() + ")"));
        return {};
    }
}

}  // namespace

ConsoleState startUp(Library& library, Prompts& prompts, const Progress& progress) {
    ConsoleState state;
    state.network = NetworkFolder::fromWorkingFolder();
    // Without a network folder nothing else is loaded and no interrupted command is finished. The
    // returned state holds no key and no lists.
    if (!state.network) {
        prompts.tell(kNoNetworkMessage);
        return state;
    }
    const NetworkFolder& network = *state.network;
    finishInterruptedCommands(network, library, prompts, progress);
    std::vector<std::string> unreadable;
    // A key.dat that holds only a blank line is there: it gives no key, and no message.
    const std::string keyFile = network.file(shared::kKeyFile);
    const std::optional<bool> keyThere =
        readOrNote(keyFile, unreadable, [&] { return std::optional<bool>(shared::FilePresent(keyFile)); });
    // There are three outcomes. True reads the key, false tells that no key exists, and an
    // unreadable key.dat (an empty optional) is only added to the unreadable note.
    if (keyThere == true)
        state.key = readOrNote(keyFile, unreadable, [&] { return shared::readFirstEntry(keyFile); });
    else if (keyThere == false)
        prompts.tell(kNoKeyMessage);
    // An empty key leaves the library without a key set up. This happens when key.dat's first
    // entry is blank, when the file is missing, or when it could not be read.
    if (!state.key.empty()) shared::LibraryKey(library).setUp(state.key);
    state.keyList =
        readOrNote(shared::kKeyListFile, unreadable, [] { return shared::presentEntries(shared::kKeyListFile); });
    state.locks = readOrNote(network.file(shared::kLockedFile), unreadable, [&] { return lockedFiles(network); });
    state.files = readOrNote(network.file(shared::kFilesFile), unreadable, [&] { return currentFiles(network); });
    // All unreadable lists go into one message, followed by the repair advice.
    if (!unreadable.empty()) {
        std::string text = kUnreadableLists;
        for (const std::string& line : unreadable) text += "\n" + line;
        prompts.tell(text + "\n" + kRepairAdvice);
    }
    return state;
}

void warnAboutCaches(const std::optional<NetworkFolder>& network, Prompts& prompts) {
    if (!network) return;
    // An empty warning means there is nothing to show.
    if (const std::string warning = network->cacheWarning(); !warning.empty()) prompts.tell(warning);
}

void chooseNetworkFolder(const std::string& folder) { NetworkFolder::choose(folder); }

std::string pickerStartFolder(const NetworkFolder& network) {
    if (network.known()) return network.path();
    for (const std::string& drive : shared::FolderBrowser::drives())
        if (drive != "C:") return drive + "\\";
    return "C:\\";
}

void shutDownCommand(Library& library) {
    std::string SdkArg;
    library.shutDown(SdkArg);
}

}  // namespace varkel::admin
