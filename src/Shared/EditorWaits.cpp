/*
 * Finds the editor a document command names and adds the argument that keeps that editor in its
 * own process until the document closes. A command is split as the launcher would start it, or by
 * blanks when the program is not on this machine. Only the program's file name is matched against
 * the table, and an argument already present, long or short, leaves the command as it is.
 */
#include "EditorWaits.h"

#include "Process.h"
#include "VbError.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

namespace varkel::shared {

namespace {

// Matched by exact file name, so "gedit" matches and "gedit-3" does not.
constexpr std::array kEditorWaits = {
    EditorWait{"gedit", "--wait", "-w"},
    EditorWait{"kate", "--block", "-b"},
    EditorWait{"code", "--wait", "-w"},
    EditorWait{"codium", "--wait", "-w"},
    EditorWait{"code-oss", "--wait", "-w"},
    EditorWait{"subl", "--wait", "-w"},
    EditorWait{"gvim", "--nofork", "-f"},
    EditorWait{"geany", "--new-instance", "-i"},
    EditorWait{"gnome-text-editor", "--standalone", "-s"},
};

// The program the command names, and its arguments: as the launcher would start it, else (the
// program not on this machine) its first word.
platform::ParsedCommand parsed(const std::string& location) {
    try {
        return platform::parseCommandLine(location);
    } catch (const platform::VbError&) {
        platform::ParsedCommand words;
        std::string word;
        // The appended blank flushes the last word; runs of blanks give no empty words, and quotes
        // are kept as typed.
        for (const char c : location + ' ') {
            if (c != ' ') {
                word += c;
                continue;
            }
            if (word.empty()) continue;
            if (words.program.empty())
                words.program = word.substr(word.find_last_of("\\/") + 1);  // its file name is all that counts
            else
                words.arguments.push_back(word);
            word.clear();
        }
        return words;
    }
}

}  // namespace

std::span<const EditorWait> editorWaits() { return kEditorWaits; }

std::string commandToStart(const std::string& location) {
    const platform::ParsedCommand command = parsed(location);
    const std::string program = command.program.filename().string();
    const auto editor = std::find_if(kEditorWaits.begin(), kEditorWaits.end(),
                                     [&](const EditorWait& e) { return e.program == program; });
    // Editors outside the table are started unchanged.
    if (editor == kEditorWaits.end()) return location;
    const bool given = std::any_of(command.arguments.begin(), command.arguments.end(), [&](const std::string& a) {
        return a == editor->argument || (!editor->shortForm.empty() && a == editor->shortForm);
    });
    // Always the long form is added: "gedit" becomes "gedit --wait", while "gedit -w" stays as it
    // is.
    return given ? location : location + " " + std::string(editor->argument);
}

}  // namespace varkel::shared
