// frmPath, the folder picker: "Set" hands the folder the folder list shows back in
// PickedFolder; "Cancel" and the close box leave it empty.
#pragma once

#include <QDialog>

#include <string>

class QLabel;

namespace varkel::admin {

class FolderControls;

class PathWindow : public QDialog {
    Q_OBJECT
public:
    // Captioned `PathCaption`, showing the folder `start`.
    PathWindow(const std::string& PathCaption, const std::string& start, QWidget* parent = nullptr);

    void Dir1_Change();
    void Command1_Click();
    void Command2_Click();

    std::string PickedFolder;

private:
    FolderControls* folders_;
    QLabel* label1_;
};

}  // namespace varkel::admin
