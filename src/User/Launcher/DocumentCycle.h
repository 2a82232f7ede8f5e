// One document cycle: lock, register, decrypt into a working copy, run the application on it,
// wait until the editing has ended, encrypt, write back over the document, clean up, unlock.
// Each step that reaches the disk is first noted in the cycle record (CycleRecord.h).
#pragma once

#include "CycleHost.h"
#include "CycleRecord.h"
#include "EditingWatch.h"
#include "Library.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace varkel::user {

struct CycleRequest {
    std::string networkPath;   // ends in "\"
    std::string document;      // the document path (Label1)
    bool newDocument = false;  // the new-document mark (chkNew)
    std::string newName;       // the new-name box (Text1)
    std::string location;      // the command of the pressed button's application
    WaitTimes times;
    // Sees each step as soon as it is recorded (for tests that end the launcher at that moment).
    std::function<void(CycleStep)> recorded;
    // Sees each change on the disk between the record of the locking and that of the opening:
    // "holder recorded", "listed", "locked", "registered".
    std::function<void(std::string_view)> reached;
};

enum class CycleEnd {
    NoExtension,   // refused: the path holds no "."
    Leftover,      // refused: a working copy or vrktemp.bin of an earlier cycle is in the way
    SystemFile,    // refused: one of the system's own files
    Exists,        // refused: a new document's name is taken in its folder
    NotADocument,  // not opened: outside the network folder or not registered, and the user said No
    InUse,         // refused: the document is in the lock list
    OtherKey,      // refused: its seal says it is under another key than the current one
    Declined,      // not opened: it looked changed or damaged, and the user said No
    Done,
    Failed,  // reported; the user's work is kept encrypted where the message says
};

inline constexpr const char* kNoExtensionMessage =
    "New Documents require an extension to the filename.  If you are not sure what extension to use, please "
    "consult your IT professional.";
inline constexpr const char* kInUseMessage = "That File is currently in use by another user.  Please try again later.";

// A document whose seal names another key.
std::string otherKeyMessage(const std::string& document);
// Asked before a document whose bytes are not those sealed is opened.
std::string changedOutsideQuestion(const std::string& document);
// Asked before an unsealed document whose decrypted content is not of its kind (`kind`) is edited.
std::string notItsKindQuestion(const std::string& document, const std::string& kind);

// One of the system's own files, and what it is for.
std::string systemFileMessage(const std::string& document, std::string_view role);
// Asked before a file that the network folder does not keep encrypted is opened.
std::string notADocumentQuestion(const std::string& document);
// A new document whose name is taken.
std::string existsMessage(const std::string& document);

// The document path's part after its last "\" (all of it when there is none).
std::string bareNameOf(const std::string& document);

// Runs one cycle. Once the lock is held, the key in key.dat is compared with the one `keys` set
// up, and a changed key is set up first.
CycleEnd runCycle(const CycleRequest& request, shared::LibraryKey& keys, CycleHost& host);

// Takes back a save that reached the working copy `written.copy` after its cycle had ended on
// Finished Editing, through the cycle's own steps: the document is locked again and, while it
// is as the cycle (or the last such save) left it, the copy is encrypted back over it; else the
// encrypted copy is kept beside it as NAME.vrk and a message names it. Either way the copy is
// wiped. On Done, `written` describes the document and the copy as they are now. `recorded`
// sees each step as CycleRequest::recorded does.
CycleEnd takeLateSave(const std::string& networkPath, CycleRecord& written, shared::LibraryKey& keys, CycleHost& host,
                      const std::function<void(CycleStep)>& recorded = {});

}  // namespace varkel::user
