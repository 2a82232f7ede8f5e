/*
 * Turns one command-line argument into an absolute Windows-style path, or into a message saying
 * why nothing will be opened. The argument is made Windows-style, resolved with hostPath and
 * checked with std::filesystem::status; the other functions only build the launcher's messages and
 * list the defined application slots.
 */
#include "DocumentArgument.h"

#include "CodePage.h"
#include "VbError.h"
#include "WinPath.h"

#include <cctype>
#include <filesystem>

namespace varkel::user {
using namespace varkel::platform;
namespace fs = std::filesystem;

namespace {

// True for a drive letter and colon ("N:\Docs") or a leading double backslash; such a path is kept
// as it is, not joined onto the working folder.
bool namesADrive(const std::string& text) {
    const bool letter = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    return letter || text.rfind("\\\\", 0) == 0;
}

DocumentArgument problem(const std::string& shown, const std::string& what) {
    return {{}, "The launcher cannot open " + shown + ": " + what + "  Nothing has been opened."};
}

}  // namespace

DocumentArgument documentArgument(const std::string& argument) {
    const std::string shown = utf8ToCp1252(argument);
    if (argument.empty()) return problem("\"\"", "no document was named.");
    std::string path;
    // A host path is converted from the original UTF-8 text; only Windows-style input goes on in
    // its CP1252 form.
    if (argument.front() == '/') {
        path = windowsPath(fs::path(argument));
    } else {
        path = namesADrive(shown) ? shown : joinPath(currentFolder(), shown);
    }
    fs::path host;
    try {
        host = hostPath(path);
    } catch (const VbError& e) {
        return problem(shown, std::string("its drive or folder cannot be found (") + e.what() + ").");
    }
    std::error_code ec;
    const fs::file_status status = fs::status(host, ec);
    // Checked before ec, so a missing file gets its own message whatever ec holds.
    if (status.type() == fs::file_type::not_found) return problem(shown, "there is no such file.");
    if (ec) return problem(shown, "it cannot be read (" + ec.message() + ").");
    if (status.type() == fs::file_type::directory)
        return problem(shown, "it is a folder.  Open one of the documents in it.");
    if (status.type() != fs::file_type::regular) return problem(shown, "it is not a document file.");
    return {path, {}};
}

std::string oneDocumentAtATimeMessage(size_t given) {
    return "The launcher opens one document at a time, and " + std::to_string(given) +
           " were given.  Open them one after the other.  Nothing has been opened.";
}

std::vector<int> definedApplications(const Applications& apps) {
    std::vector<int> defined;
    // Slots run from 1 to kSlotCount inclusive; index 0 is never looked at.
    for (int n = 1; n <= kSlotCount; ++n)
        if (apps[n]) defined.push_back(n);
    return defined;
}

std::string openWithQuestion(const std::string& document, const std::string& application) {
    return "Open " + document + " with " + application + "?";
}

std::string shownAfterTheCycleLine(const std::string& document) {
    return "Next: " + document + " (once this document is closed)";
}

}  // namespace varkel::user
