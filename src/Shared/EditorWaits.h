// Editors that hand a document to an instance of themselves that already runs, and end at once:
// the launcher could not tell when the editing ends. Most have an argument that makes them keep
// one process for the document until it is closed; the launcher adds it when the administrator's
// command names such an editor without it. To support another editor, add a line to the table.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace varkel::shared {

struct EditorWait {
    std::string_view program;    // the program's file name
    std::string_view argument;   // what makes it keep one process for the document
    std::string_view shortForm;  // the same argument in short, when it has one
};

std::span<const EditorWait> editorWaits();

// The application's command as the launcher starts it (the document follows it): `location`
// with its editor's argument added when it names an editor of the table and lacks it.
std::string commandToStart(const std::string& location);

}  // namespace varkel::shared
