// The console's folder and file pickers as a seam: a command asks for a folder or a file and
// gets the choice back. The console shows its picker windows (frmPath, frmSelect); tests hand
// over pickers that give the answers they were told to.
#pragma once

#include <string>

class QWidget;

namespace varkel::admin {

class Pickers {
public:
    // What the file picker is asked for (its caption follows from it).
    enum class FileRole { Executable = 1, Lock = 2 };

    virtual ~Pickers() = default;
    // The folder picker captioned `caption`, opened on the folder `start`: the folder chosen with
    // "Set" (a drive root ends in "\", any other folder not); empty after "Cancel" or the close box.
    virtual std::string folder(QWidget* parent, const std::string& caption, const std::string& start);
    // The file picker, opened on the folder `start`: the full path of the file last clicked; empty
    // when none was, or after "Cancel".
    virtual std::string file(QWidget* parent, FileRole role, const std::string& start);
};

}  // namespace varkel::admin
