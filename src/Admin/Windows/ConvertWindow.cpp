/*
 * Builds the Convert Files dialog and hands its choices to convertCommand. Form_Load shows the key
 * in force in a read-only box and the key list as a single-choice list, with the C: drive box
 * checked. Convert passes the selected key, or none when nothing is selected, along with the
 * checkbox state and a progress that writes each line into the label. The dialog closes as
 * accepted only when the command reports it finished, which leaves ConvertDone true for the
 * caller.
 */
#include "ConvertWindow.h"

#include "BusyPointer.h"
#include "Commands.h"
#include "Guarded.h"
#include "SystemFileNames.h"
#include "SystemFiles.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace varkel::admin {
using shared::fromSystem;
using shared::toSystem;

ConvertWindow::ConvertWindow(ConsoleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("frmConvert");
    setWindowTitle("Convert Files");

    auto* frame1 = new QGroupBox("Old (Current) Key", this);
    frame1->setObjectName("Frame1");
    text1_ = new QLineEdit(frame1);
    text1_->setObjectName("Text1");
    text1_->setAccessibleName("Old (Current) Key");
    text1_->setReadOnly(true);
    (new QVBoxLayout(frame1))->addWidget(text1_);

    auto* frame2 = new QGroupBox("Select New Key", this);
    frame2->setObjectName("Frame2");
    list1_ = new QListWidget(frame2);
    list1_->setObjectName("List1");
    list1_->setAccessibleName("Select New Key");
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    (new QVBoxLayout(frame2))->addWidget(list1_);

    chkAllow_ = new QCheckBox("Allow C: Drive Filenames", this);
    chkAllow_->setObjectName("chkAllow");
    label1_ = new QLabel(this);
    label1_->setObjectName("Label1");
    label1_->setAccessibleName("Progress");
    auto* convert = new QPushButton("Convert", this);
    convert->setObjectName("Command1");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Command2");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame1);
    layout->addWidget(frame2);
    layout->addWidget(chkAllow_);
    layout->addWidget(label1_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(convert);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(460, 420);

    connect(convert, &QPushButton::clicked, this, &ConvertWindow::Command1_Click);
    connect(cancel, &QPushButton::clicked, this, &ConvertWindow::Command2_Click);
    Form_Load();
}

// A missing key file or key list shows as an empty box or an empty list.
void ConvertWindow::Form_Load() {
    guarded(context_, this, [&] {
        list1_->clear();
        text1_->clear();
        label1_->clear();
        // It is set again on every load, so reloading brings back the checked default even after
        // the user cleared it.
        chkAllow_->setChecked(true);
        text1_->setText(fromSystem(context_.NetworkPath.keyInForce()));
        for (const std::string& key : shared::presentEntries(shared::kKeyListFile)) list1_->addItem(fromSystem(key));
    });
}

void ConvertWindow::Command2_Click() { reject(); }

void ConvertWindow::Command1_Click() {
    const QList<QListWidgetItem*> selected = list1_->selectedItems();
    // An empty selection becomes nullopt rather than an empty string; convertCommand decides what
    // having no new key means.
    const std::optional<std::string> newKey =
        selected.isEmpty() ? std::nullopt : std::optional<std::string>(toSystem(selected.front()->text()));
    const WindowProgress progress([this](const std::string& text) {
        label1_->setText(fromSystem(text));
        // repaint draws the label at once, because the window's thread stays busy inside the
        // command until it returns.
        label1_->repaint();
    });
    shared::DialogPrompts prompts(context_.dialogs, this);
    // ConvertDone is assigned only when convertCommand returns a result.
    guarded(context_, this, [&] {
        ConvertDone = convertCommand(context_.NetworkPath, context_.library, prompts, newKey, chkAllow_->isChecked(),
                                     progress.progress());
    });
    // On failure the dialog stays open with its choices; Cancel is the only other way out, and it
    // rejects.
    if (ConvertDone) accept();
}

}  // namespace varkel::admin
