// The steps that take a working copy back into its document, shared by the cycle and by the
// recovery of a cycle that was cut short.
#pragma once

#include "Library.h"

#include <string>

namespace varkel::user {

inline constexpr const char* kEncryptedResult = "vrktemp.bin";

// Encrypts the working copy into "vrktemp.bin" (one left from before is removed first; one
// that fails part-way too).
void encryptCopy(shared::Library& library, const std::string& copy);

// Puts "vrktemp.bin" in the document's place: written beside the document, flushed, given the
// document's owner, group and mode, and renamed over it, so the document is whole at every
// moment. A new document takes no existing file's place: false then, and nothing moved. A
// write that fails leaves the document as it was and no part copy beside it.
bool writeBack(const std::string& document, bool newDocument);

// Keeps "vrktemp.bin" under a free name NAME.vrk beside `where` (a document path, or a name in
// the working folder) and returns the name it got; one that fails leaves nothing there.
std::string keepEncrypted(const std::string& where);

// Overwrites and deletes a plaintext file (through the library's secure delete, or a plain
// delete when that fails); nothing when it is not there.
void wipe(shared::Library& library, const std::string& name);

}  // namespace varkel::user
