/*
 * Builds the Generate Keys dialog: a count field, an editable digit-count box offering 8 to 18,
 * and Add, Replace and Cancel buttons. Add and Replace both go through Generate, which hands the
 * raw texts and the mode to generateKeysCommand under guarded. When keys come back, Generate
 * stores them in KeyList and accepts, so the caller reads KeyList only after exec returns
 * Accepted. Cancel rejects without touching KeyList.
 */
#include "GenerateWindow.h"

#include "Commands.h"
#include "Dialogs.h"
#include "Guarded.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace varkel::admin {
using shared::fromSystem;
using shared::toSystem;

GenerateWindow::GenerateWindow(ConsoleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("frmGen");
    setWindowTitle("Generate Keys");
    auto* label1 = new QLabel("Number to Generate", this);
    label1->setObjectName("Label1");
    text1_ = new QLineEdit(this);
    text1_->setObjectName("Text1");
    text1_->setAccessibleName("Number to Generate");
    label1->setBuddy(text1_);
    auto* label2 = new QLabel("Number of Digits", this);
    label2->setObjectName("Label2");
    combo1_ = new QComboBox(this);
    combo1_->setObjectName("Combo1");
    combo1_->setAccessibleName("Number of Digits");
    combo1_->setEditable(true);
    // Each item has a leading space, for example " 8" up to " 18", and the text is passed on as it
    // stands, space included.
    for (int digits = 8; digits <= 18; ++digits) combo1_->addItem(QStringLiteral(" %1").arg(digits));
    // Shows 18 digits at first, the same text as the last item.
    combo1_->setEditText(" 18");
    label2->setBuddy(combo1_);
    auto* add = new QPushButton("Add", this);
    add->setObjectName("Command1");
    auto* replace = new QPushButton("Replace", this);
    replace->setObjectName("Command2");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Command3");

    auto* grid = new QGridLayout(this);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(text1_, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(combo1_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(replace);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    connect(add, &QPushButton::clicked, this, &GenerateWindow::Command1_Click);
    connect(replace, &QPushButton::clicked, this, &GenerateWindow::Command2_Click);
    connect(cancel, &QPushButton::clicked, this, &GenerateWindow::Command3_Click);
}

// The mode travels as an int16_t and is cast back to GenerateMode inside Generate.
void GenerateWindow::Command1_Click() { Generate(static_cast<int16_t>(GenerateMode::Add)); }
void GenerateWindow::Command2_Click() { Generate(static_cast<int16_t>(GenerateMode::Replace)); }
void GenerateWindow::Command3_Click() { reject(); }

// Invalid numbers draw a message and leave the window open with its entries.
void GenerateWindow::Generate(int16_t mode) {
    shared::DialogPrompts prompts(context_.dialogs, this);
    std::optional<std::vector<std::string>> keys;
    // Only a thrown std::exception ends the program, through failAndExit; refused entries come
    // back as an empty optional and reach the early return below.
    guarded(context_, this, [&] {
        keys = generateKeysCommand(prompts, toSystem(text1_->text()), toSystem(combo1_->currentText()),
                                   static_cast<GenerateMode>(mode));
    });
    if (!keys) return;
    // KeyList is set only here, just before accept, so a rejected or refused dialog leaves it as
    // it was.
    KeyList = std::move(*keys);
    accept();
}

}  // namespace varkel::admin
