#include "Pickers.h"

#include "PathWindow.h"
#include "SelectWindow.h"

namespace varkel::admin {

std::string Pickers::folder(QWidget* parent, const std::string& caption) {
    PathWindow picker(caption, parent);
    picker.exec();
    return picker.PickedFolder;
}

std::string Pickers::file(QWidget* parent, FileRole role) {
    SelectWindow picker(role, parent);
    picker.exec();
    return picker.PickedFile;
}

}  // namespace varkel::admin
