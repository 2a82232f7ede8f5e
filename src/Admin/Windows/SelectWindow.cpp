/*
 * Builds the file picker: FolderControls gives the drive box and folder list, with the file list
 * File1 beside them refilled from the browser's files on every folder change. A click on a file
 * stores its full path in PickedFile and shows it in the label. Set only accepts, so the result is
 * the file last clicked, and Cancel empties it.
 */
#include "SelectWindow.h"

#include "Dialogs.h"
#include "FolderControls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace varkel::admin {
using shared::fromSystem;

SelectWindow::SelectWindow(Pickers::FileRole SelectMode, const std::string& start, QWidget* parent) : QDialog(parent) {
    setObjectName("frmSelect");
    // Any role other than Lock gets the executable caption.
    setWindowTitle(SelectMode == Pickers::FileRole::Lock ? "Select File to Lock" : "Select Executable File");
    folders_ = new FolderControls(this, start);
    file1_ = new QListWidget(this);
    file1_->setObjectName("File1");
    file1_->setAccessibleName("Files");
    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    label1_->setAccessibleName("Chosen File");
    auto* set = new QPushButton("Set", this);
    set->setObjectName("Command1");
    // Return picks what the lists show; the picker opens on the network folder, and every caller
    // asks (No by default) before it changes anything there.
    set->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Command2");

    auto* grid = new QGridLayout(this);
    grid->addWidget(folders_->drive(), 0, 0);
    grid->addWidget(folders_->folders(), 1, 0);
    // The file list spans rows 0 and 1 of column 1, beside both the drive box and the folder list;
    // the label and buttons below span both columns.
    grid->addWidget(file1_, 0, 1, 2, 1);
    grid->addWidget(label1_, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    resize(520, 380);

    // Filled before the signals are connected, so the start folder's files are listed at opening.
    Dir1_Change();
    connect(folders_, &FolderControls::folderChanged, this, &SelectWindow::Dir1_Change);
    connect(folders_, &FolderControls::folderClicked, this, &SelectWindow::Dir1_Change);
    connect(file1_, &QListWidget::itemClicked, this, &SelectWindow::File1_Click);
    connect(set, &QPushButton::clicked, this, &SelectWindow::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &SelectWindow::Command2_Click);
}

void SelectWindow::Dir1_Change() {
    // Only the list is refilled; PickedFile and the label keep the last click.
    file1_->clear();
    for (const std::string& name : folders_->browser().files()) file1_->addItem(fromSystem(name));
}

void SelectWindow::File1_Click(QListWidgetItem* item) {
    if (item == nullptr) return;
    // The item text goes back to the system encoding and is joined to the browser's current folder
    // by filePath.
    PickedFile = folders_->browser().filePath(shared::toSystem(item->text()));
    label1_->setText(fromSystem(PickedFile));
    label1_->repaint();
}

// Leaves PickedFile as the last click set it, or empty if no file was clicked.
void SelectWindow::Command1_Click() { accept(); }

void SelectWindow::Command2_Click() {
    PickedFile.clear();
    reject();
}

}  // namespace varkel::admin
