/*
 * Each picker builds its window on the stack, runs it modally with exec() and returns the window's
 * result field; exec()'s return code is not used.
 */
#include "Pickers.h"

#include "PathWindow.h"
#include "SelectWindow.h"

namespace varkel::admin {

std::string Pickers::folder(QWidget* parent, const std::string& caption, const std::string& start) {
    PathWindow picker(caption, start, parent);
    picker.exec();
    return picker.PickedFolder;
}

std::string Pickers::file(QWidget* parent, FileRole role, const std::string& start) {
    SelectWindow picker(role, start, parent);
    picker.exec();
    return picker.PickedFile;
}

}  // namespace varkel::admin
