/*
 * Builds the folder picker: FolderControls supplies the drive box and folder list inside a group
 * box, and a label mirrors the folder the browser currently shows. Dir1_Change runs once during
 * construction and again on each folderChanged or folderClicked signal. Set copies the browser's
 * folder into PickedFolder and accepts, while Cancel clears it and rejects, so callers read
 * PickedFolder after exec() returns.
 */
#include "PathWindow.h"

#include "Dialogs.h"
#include "FolderControls.h"
#include "SystemFiles.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace varkel::admin {

PathWindow::PathWindow(const std::string& PathCaption, const std::string& start, QWidget* parent) : QDialog(parent) {
    setObjectName("frmPath");
    setWindowTitle(shared::fromSystem(PathCaption));
    auto* frame = new QGroupBox(this);
    frame->setObjectName("Frame1");
    folders_ = new FolderControls(frame, start);
    label1_ = new QLabel(frame);
    label1_->setObjectName("Label1");
    label1_->setAccessibleName("Chosen Folder");
    auto* set = new QPushButton("Set", frame);
    set->setObjectName("Command1");
    // Return picks what the lists show; the picker opens on the network folder, and every caller
    // asks (No by default) before it changes anything there.
    set->setDefault(true);
    auto* cancel = new QPushButton("Cancel", frame);
    cancel->setObjectName("Command2");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(set);
    buttons->addWidget(cancel);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(folders_->drive());
    inner->addWidget(folders_->folders());
    inner->addWidget(label1_);
    inner->addLayout(buttons);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    resize(360, 380);

    // Filled before the signals are connected, so the label shows the start folder when the dialog
    // opens.
    Dir1_Change();
    connect(folders_, &FolderControls::folderChanged, this, &PathWindow::Dir1_Change);
    connect(folders_, &FolderControls::folderClicked, this, &PathWindow::Dir1_Change);
    connect(set, &QPushButton::clicked, this, &PathWindow::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &PathWindow::Command2_Click);
}

void PathWindow::Dir1_Change() {
    // The label gets a display form of the folder, while Command1_Click hands back the browser's
    // string unchanged.
    label1_->setText(shared::fromSystem(shared::singleBackslashes(folders_->browser().folder())));
    // repaint() redraws at once instead of queueing an update.
    label1_->repaint();
}

void PathWindow::Command1_Click() {
    // Only this path sets PickedFolder, so the close box leaves it empty.
    PickedFolder = folders_->browser().folder();
    accept();
}

void PathWindow::Command2_Click() {
    PickedFolder.clear();
    reject();
}

}  // namespace varkel::admin
