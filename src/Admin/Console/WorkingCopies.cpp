/*
 * Writes, reads back and removes the console's two working copies. A copy is always read whole and
 * then deleted, and the plain copy is wiped through the library's journal rather than simply
 * deleted.
 */
#include "WorkingCopies.h"

#include "File.h"
#include "Journal.h"

namespace varkel::admin {

void writeWorkingCopy(const char* name, std::string_view bytes) {
    platform::File out(name, platform::OpenMode::Output, {.ownerOnly = true});
    out.append(bytes);
    out.close();
}

std::string takeWorkingCopy(const char* name) {
    std::string bytes;
    {
        const platform::File in(name, platform::OpenMode::Input);
        bytes.resize(in.length());
        // The second resize keeps only the bytes readAt reported, so a short read leaves no
        // trailing zero bytes.
        bytes.resize(in.readAt(0, bytes.data(), bytes.size()));
    }
    platform::deleteFile(name);
    return bytes;
}

void removeWorkingCopies(shared::Library& library) {
    Journal::wipe(library, kPlainCopy);
    if (platform::fileExists(kCipherCopy)) platform::deleteFile(kCipherCopy);
}

}  // namespace varkel::admin
