// A document named on the launcher's command line, as the file manager's "Open with" gives it
// (a host path on the mounted share) or as a user types it (N:\Docs\a.txt), and what the
// launcher offers for it.
#pragma once

#include "Launcher.h"

#include <string>
#include <vector>

namespace varkel::user {

struct DocumentArgument {
    std::string path;     // Windows-style and absolute; empty when `problem` says why not
    std::string problem;  // what to tell the user; empty when the argument names a file
};

// A host path starts with "/"; anything else is a Windows-style path, relative to the working
// folder when it names no drive. Both are given as the host spells them (UTF-8). The file must
// exist and be a file (a link to one is fine): a folder, a missing file or an unmapped drive
// is a problem, and nothing is opened.
DocumentArgument documentArgument(const std::string& argument);

// Said when the command line names more documents than the one a launcher opens at a time.
std::string oneDocumentAtATimeMessage(size_t given);

// The slots of the defined applications. The application list names no kinds of documents, so
// each of them is offered for every document.
std::vector<int> definedApplications(const Applications& apps);

// The one question asked when a single application is offered for a document.
std::string openWithQuestion(const std::string& document, const std::string& application);

// The status line of a busy launcher that was handed a document: it is shown once the
// document in work is closed.
std::string shownAfterTheCycleLine(const std::string& document);

}  // namespace varkel::user
