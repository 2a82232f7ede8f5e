// One function for each thing the administrator does in the console, without windows: each
// takes what it works on, says and asks what it must through `prompts`, reports progress
// through `progress`, and returns what the window then shows. The windows only collect the
// input (the picked folder, the selected entries, the typed key) and show the result.
#pragma once

#include "ApplicationDefinitions.h"
#include "LockHolders.h"
#include "NetworkFolder.h"
#include "Progress.h"
#include "Prompts.h"
#include "SystemTransfer.h"
#include "Verification.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varkel::shared {
class Library;
}

namespace varkel::admin {

using shared::Library;
using shared::Prompts;

// What the main window shows: the network folder and the lists.
struct ConsoleState {
    std::optional<NetworkFolder> network;  // none: only the commands that need none are offered
    std::string key;                       // the current key as key.dat holds it
    std::vector<std::string> keyList;
    std::vector<shared::LockView> locks;
    std::vector<std::string> files;
};

// The start-up load: the network folder from network.dat, then an interrupted command finished,
// the current key set up in the library, and the lists read. Says when there is no network
// folder or no key.
ConsoleState startUp(Library& library, Prompts& prompts, const Progress& progress = {});

// Once, when the console starts: says so when the mount of the network folder keeps caches that
// let two desktops open one document at once.
void warnAboutCaches(const std::optional<NetworkFolder>& network, Prompts& prompts);

// Makes `folder` (as picked) the network folder in network.dat.
void chooseNetworkFolder(const std::string& folder);

// The folder the console's pickers open on: the network folder, where the documents are; with
// none known, the root of the first drive mapped after C: (as a rule the share's), else C:\.
std::string pickerStartFolder(const NetworkFolder& network);

// "Set Key" with the text of the key box: stores and sets up a key of digits, after asking when
// registered documents would stay under the key in force. The key the box shows afterwards.
std::string setKeyCommand(const NetworkFolder& network, Library& library, Prompts& prompts, const std::string& key);

// "Add" and "Replace" of "Generate Keys": the new key list, written to the key list file;
// nothing (and a message) when the window's numbers are not valid.
enum class GenerateMode { Add = 1, Replace = 2 };
std::optional<std::vector<std::string>> generateKeysCommand(Prompts& prompts, const std::string& count,
                                                            const std::string& digits, GenerateMode mode);

// "Add..." of Locked Files with the picked file.
void addLockCommand(const NetworkFolder& network, const std::string& picked);
// "Delete" of Locked Files and of Current Files with the selected entries; false when nothing
// changed (nothing selected, or a question answered No).
bool deleteLocksCommand(const NetworkFolder& network, Prompts& prompts, const std::vector<std::string>& selected);
bool deleteFilesCommand(const NetworkFolder& network, Prompts& prompts, const std::vector<std::string>& selected);
void lockAllCommand(const NetworkFolder& network);
void unlockAllCommand(const NetworkFolder& network, Prompts& prompts);

// The names of the many-document commands, as the command guard tells other consoles.
inline constexpr const char* kEncryptCommand = "Encrypt New Folder";
inline constexpr const char* kConvertCommand = "Convert Encrypted Files to New Key";
inline constexpr const char* kTransferCommand = "Transfer Files";
inline constexpr const char* kRestoreCommand = "Restore Files";
inline constexpr const char* kFinishCommand = "the finishing of an interrupted command";
inline constexpr const char* kVerifyCommand = "Verify Files";

// "Encrypt New Folder..." with the picked folder (empty: cancelled).
void encryptNewFolderCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                             const std::string& picked, const Progress& progress = {});

// "Convert" of "Convert Files": the key selected in the list (none when nothing is), and
// "Allow C: Drive Filenames". True when a conversion finished (the window then closes).
bool convertCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                    const std::optional<std::string>& newKey, bool allowDriveC, const Progress& progress = {});

// "Verify Files": every registered document checked against its seal, and the key of the key
// list each one found under another key is under; `keepGoing(done, total)` false cancels.
VerificationReport verifyFilesCommand(const NetworkFolder& network, Library& library,
                                      const std::function<bool(size_t, size_t)>& keepGoing = {});
// From the report: the documents found under older keys of the key list converted to the key in
// force (after a question; journaled and sealed as a conversion), and the unsealed documents that
// decrypt into what their names promise sealed. True when anything changed.
bool convertFoundCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                         const VerificationReport& report, const Progress& progress = {});
bool sealFoundCommand(const NetworkFolder& network, Library& library, Prompts& prompts,
                      const VerificationReport& report);

// "Transfer Files" and "Restore Files" with the picked folder: what to do next.
TransferOutcome::Next transferCommand(const NetworkFolder& network, Prompts& prompts, const std::string& picked);
TransferOutcome::Next restoreCommand(const NetworkFolder& network, Prompts& prompts, const std::string& picked);

// "Save" of "Define Applications": false (and a message) when a slot cannot be saved as it is.
// `refused` is set to the slot to correct.
bool saveApplicationsCommand(const NetworkFolder& network, Prompts& prompts, const ApplicationSlots& slots,
                             int* refused = nullptr);

// The closing of the console: the library's key material destroyed.
void shutDownCommand(Library& library);

}  // namespace varkel::admin
