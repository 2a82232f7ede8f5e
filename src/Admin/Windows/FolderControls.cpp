/*
 * Binds a drive selector and a folder list to one FolderBrowser, which holds the current folder;
 * fill redraws the list from it after every move. Changing the drive, activating an item or
 * pressing Enter asks the browser to move. Only a move the browser accepts refills the list and
 * emits folderChanged, while a refused drive puts the selector back on the current drive.
 */
#include "FolderControls.h"

#include "Dialogs.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>

namespace varkel::admin {
using shared::fromSystem;
using shared::toSystem;

FolderControls::FolderControls(QWidget* parent, const std::string& start)
    : QObject(parent), drive_(new QComboBox(parent)), folders_(new QListWidget(parent)) {
    // The browser is set before the widgets are filled, so the selector and the list start on its
    // drive and folder.
    browser_.setFolder(start);
    drive_->setObjectName("Drive1");
    drive_->setAccessibleName("Drive");
    folders_->setObjectName("Dir1");
    folders_->setAccessibleName("Folders");
    for (const std::string& letter : shared::FolderBrowser::drives()) drive_->addItem(fromSystem(letter));
    drive_->setCurrentText(fromSystem(browser_.drive()));
    fill();
    // Connected after the first setCurrentText, so the initial setup does not run Drive1_Change.
    connect(drive_, &QComboBox::currentIndexChanged, this, &FolderControls::Drive1_Change);
    connect(folders_, &QListWidget::itemActivated, this, &FolderControls::openItem);
    connect(folders_, &QListWidget::itemClicked, this, &FolderControls::folderClicked);
    folders_->installEventFilter(this);
}

bool FolderControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched != folders_ || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    openItem(folders_->currentItem());
    // Returning true consumes the key, so the dialog's default button never receives it.
    return true;
}

void FolderControls::Drive1_Change(int index) {
    if (index < 0) return;
    if (browser_.setDrive(toSystem(drive_->itemText(index)))) {
        fill();
        emit folderChanged();
        return;
    }
    // A drive that cannot be read is ignored: the selector goes back to the folder's drive.
    const QSignalBlocker block(drive_);
    drive_->setCurrentText(fromSystem(browser_.drive()));
}

void FolderControls::openItem(QListWidgetItem* item) {
    if (item == nullptr || !browser_.open(toSystem(item->text()))) return;
    fill();
    emit folderChanged();
}

void FolderControls::fill() {
    folders_->clear();
    const QIcon icon = folders_->style()->standardIcon(QStyle::SP_DirIcon);
    // ".." is offered everywhere except at the root, and opening it goes through browser_.open
    // like any other name.
    if (!browser_.atRoot()) folders_->addItem(new QListWidgetItem(icon, ".."));
    for (const std::string& name : browser_.subfolders())
        folders_->addItem(new QListWidgetItem(icon, fromSystem(name)));
}

}  // namespace varkel::admin
