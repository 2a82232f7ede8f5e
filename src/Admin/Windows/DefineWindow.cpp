/*
 * Builds the Define Applications dialog as a grid of kSlots rows, each with a location box, a
 * Browse button and a button-text box, then loads the stored slots into it and saves them back.
 * Boxes and buttons sit in the Text and Command arrays indexed from 1, and locationBox and
 * buttonTextBox map a slot to its box number. Editing a location shows the command a launcher
 * would run, and any change to a button text checks its length. Save hands every slot to
 * saveApplicationsCommand and closes only when that call saved.
 */
#include "DefineWindow.h"

#include "Commands.h"
#include "Dialogs.h"
#include "EditorWaits.h"
#include "Guarded.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace varkel::admin {
using shared::fromSystem;
using shared::toSystem;

namespace {

// Each slot is one line of the list: a line break pasted into a box (a path copied with its
// newline, say) would split the slot in two and move every later slot down a button.
class OneLine : public QValidator {
public:
    using QValidator::QValidator;
    // Every CR and LF is removed and the result is always Acceptable, so a pasted "C:\app.exe\r\n"
    // becomes "C:\app.exe". Walking from the end keeps the remaining indices valid, and the cursor
    // moves back one for each removed character that stood before it.
    State validate(QString& input, int& position) const override {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (input[i] != u'\r' && input[i] != u'\n') continue;
            input.remove(i, 1);
            if (position > i) --position;
        }
        return Acceptable;
    }
};

// Slots start at 1, so a location box's number equals its slot, and the button-text boxes follow
// all the location boxes: with fourteen slots, slot 1 uses boxes 1 and 15.
int locationBox(int slot) { return slot; }
int buttonTextBox(int slot) { return DefineWindow::kSlots + slot; }

}  // namespace

DefineWindow::DefineWindow(ConsoleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("frmDefine");
    setWindowTitle("Define Applications");
    buildWindow();
    connectHandlers();
    Form_Load();
}

void DefineWindow::buildWindow() {
    auto* grid = new QGridLayout(this);
    auto* label16 = new QLabel("Application EXE location", this);
    label16->setObjectName("Label16");
    auto* label15 = new QLabel("Button Text", this);
    label15->setObjectName("Label15");
    grid->addWidget(label16, 0, 1);
    grid->addWidget(label15, 0, 3);

    // One validator serves every text box; it is parented to the dialog, so it lives as long as
    // the boxes do.
    auto* oneLine = new OneLine(this);
    auto textBox = [&](int box, const QString& accessible) {
        auto* text = new QLineEdit(this);
        text->setValidator(oneLine);
        text->setObjectName(QStringLiteral("Text%1").arg(box));
        text->setAccessibleName(accessible);
        Text[box] = text;
        return text;
    };
    auto button = [&](int number, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QStringLiteral("Command%1").arg(number));
        b->setAccessibleName(caption);
        b->setAutoDefault(false);  // Enter in a text box must not press a button
        Command[number] = b;
        return b;
    };
    // Row 0 holds the headings, so slot N sits on grid row N; the started line and the buttons
    // take rows kSlots+1 and kSlots+2.
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QString application = QStringLiteral("Application %1").arg(slot);
        auto* label = new QLabel(application, this);
        label->setObjectName(QStringLiteral("Label%1").arg(slot));
        auto* location = textBox(locationBox(slot), application + " EXE location");
        label->setBuddy(location);
        auto* browse = button(slot, "Browse...");
        browse->setAccessibleDescription(application);
        auto* buttonText = textBox(buttonTextBox(slot), application + " Button Text");
        buttonText->setMaximumWidth(120);
        grid->addWidget(label, slot, 0);
        grid->addWidget(location, slot, 1);
        grid->addWidget(browse, slot, 2);
        grid->addWidget(buttonText, slot, 3);
    }
    grid->setColumnStretch(1, 1);
    // What a launcher starts for the location last changed: some editors get an argument.
    started_ = new QLabel(this);
    started_->setObjectName("Label17");
    started_->setAccessibleName("Started as");
    started_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(started_, kSlots + 1, 0, 1, 4);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Save and Cancel take the numbers after the Browse buttons, Command[15] and Command[16],
    // which the handlers use by number.
    buttons->addWidget(button(15, "Save"));
    buttons->addWidget(button(16, "Cancel"));
    grid->addLayout(buttons, kSlots + 2, 0, 1, 4);
    resize(760, sizeHint().height());
}

void DefineWindow::connectHandlers() {
    using Handler = void (DefineWindow::*)();
    // Each slot keeps its own named handler, and index slot-1 picks that slot's entry from these
    // tables.
    static constexpr std::array<Handler, kSlots> browse{
        &DefineWindow::Command1_Click,  &DefineWindow::Command2_Click,  &DefineWindow::Command3_Click,
        &DefineWindow::Command4_Click,  &DefineWindow::Command5_Click,  &DefineWindow::Command6_Click,
        &DefineWindow::Command7_Click,  &DefineWindow::Command8_Click,  &DefineWindow::Command9_Click,
        &DefineWindow::Command10_Click, &DefineWindow::Command11_Click, &DefineWindow::Command12_Click,
        &DefineWindow::Command13_Click, &DefineWindow::Command14_Click};
    static constexpr std::array<Handler, kSlots> buttonTextChanged{
        &DefineWindow::Text15_Change, &DefineWindow::Text16_Change, &DefineWindow::Text17_Change,
        &DefineWindow::Text18_Change, &DefineWindow::Text19_Change, &DefineWindow::Text20_Change,
        &DefineWindow::Text21_Change, &DefineWindow::Text22_Change, &DefineWindow::Text23_Change,
        &DefineWindow::Text24_Change, &DefineWindow::Text25_Change, &DefineWindow::Text26_Change,
        &DefineWindow::Text27_Change, &DefineWindow::Text28_Change};
    for (int slot = 1; slot <= kSlots; ++slot) {
        connect(Command[slot], &QPushButton::clicked, this, browse[slot - 1]);
        // textChanged, not textEdited: filling a box from the list checks it too.
        connect(Text[buttonTextBox(slot)], &QLineEdit::textChanged, this, buttonTextChanged[slot - 1]);
        // textEdited fires only when the user types, so filling the boxes in showSlots or from the
        // picker in GetPath leaves the started line unchanged.
        connect(Text[locationBox(slot)], &QLineEdit::textEdited, this, [this, slot] { showStarted(slot); });
    }
    connect(Command[15], &QPushButton::clicked, this, &DefineWindow::Command15_Click);
    connect(Command[16], &QPushButton::clicked, this, &DefineWindow::Command16_Click);
}

// An empty location clears the line; otherwise the line shows commandToStart's result followed by
// the word DOCUMENT.
void DefineWindow::showStarted(int slot) {
    const std::string location = toSystem(Text[locationBox(slot)]->text());
    started_->setText(location.empty() ? QString()
                                       : QStringLiteral("Application %1 is started as: ").arg(slot) +
                                             fromSystem(shared::commandToStart(location)) + " DOCUMENT");
}

void DefineWindow::Form_Load() {
    // The boxes are cleared before the read, so if the read fails they show nothing left over from
    // before.
    for (int box = 1; box <= 2 * kSlots; ++box) Text[box]->clear();
    guarded(context_, this, [&] { showSlots(readApplicationSlots(context_.NetworkPath.path())); });
}

// definitions is zero-based while slots start at 1, hence slot-1. Setting a button text fires
// textChanged, so a stored text that is too long warns as the list loads.
void DefineWindow::showSlots(const ApplicationSlots& definitions) {
    for (int slot = 1; slot <= kSlots; ++slot) {
        Text[locationBox(slot)]->setText(fromSystem(definitions[slot - 1].location));
        Text[buttonTextBox(slot)]->setText(fromSystem(definitions[slot - 1].buttonText));
    }
}

// Every box is read back in slot order, so Save receives all slots, empty ones included.
ApplicationSlots DefineWindow::slotsShown() const {
    ApplicationSlots definitions;
    for (int slot = 1; slot <= kSlots; ++slot)
        definitions[slot - 1] = {.location = toSystem(Text[locationBox(slot)]->text()),
                                 .buttonText = toSystem(Text[buttonTextBox(slot)]->text())};
    return definitions;
}

void DefineWindow::Command1_Click() { GetPath(1); }
void DefineWindow::Command2_Click() { GetPath(2); }
void DefineWindow::Command3_Click() { GetPath(3); }
void DefineWindow::Command4_Click() { GetPath(4); }
void DefineWindow::Command5_Click() { GetPath(5); }
void DefineWindow::Command6_Click() { GetPath(6); }
void DefineWindow::Command7_Click() { GetPath(7); }
void DefineWindow::Command8_Click() { GetPath(8); }
void DefineWindow::Command9_Click() { GetPath(9); }
void DefineWindow::Command10_Click() { GetPath(10); }
void DefineWindow::Command11_Click() { GetPath(11); }
void DefineWindow::Command12_Click() { GetPath(12); }
void DefineWindow::Command13_Click() { GetPath(13); }
void DefineWindow::Command14_Click() { GetPath(14); }

// An empty result, as when the picker is cancelled, leaves the box as it was; the picker opens at
// the start folder for the network folder.
void DefineWindow::GetPath(int16_t num) {
    const std::string PickedFile =
        context_.pickers.file(this, Pickers::FileRole::Executable, pickerStartFolder(context_.NetworkPath));
    if (!PickedFile.empty()) Text[locationBox(num)]->setText(fromSystem(PickedFile));
}

void DefineWindow::Text15_Change() { warnWhenTooLong(15); }
void DefineWindow::Text16_Change() { warnWhenTooLong(16); }
void DefineWindow::Text17_Change() { warnWhenTooLong(17); }
void DefineWindow::Text18_Change() { warnWhenTooLong(18); }
void DefineWindow::Text19_Change() { warnWhenTooLong(19); }
void DefineWindow::Text20_Change() { warnWhenTooLong(20); }
void DefineWindow::Text21_Change() { warnWhenTooLong(21); }
void DefineWindow::Text22_Change() { warnWhenTooLong(22); }
void DefineWindow::Text23_Change() { warnWhenTooLong(23); }
void DefineWindow::Text24_Change() { warnWhenTooLong(24); }
void DefineWindow::Text25_Change() { warnWhenTooLong(25); }
void DefineWindow::Text26_Change() { warnWhenTooLong(26); }
void DefineWindow::Text27_Change() { warnWhenTooLong(27); }
void DefineWindow::Text28_Change() { warnWhenTooLong(28); }

// Takes the box number, not the slot number: slot 1's button text is box 15. A warning is shown
// only when buttonTextWarning returns one.
void DefineWindow::warnWhenTooLong(int box) {
    // A warning only: the text stays as typed and may be saved.
    if (const auto warning = buttonTextWarning(toSystem(Text[box]->text())))
        context_.dialogs.message(this, fromSystem(*warning));
}

// refused is filled in by saveApplicationsCommand: a slot number above zero moves focus to that
// slot's button-text box, and zero leaves focus where it is.
void DefineWindow::Command15_Click() {
    shared::DialogPrompts prompts(context_.dialogs, this);
    int refused = 0;
    bool saved = false;
    guarded(context_, this,
            [&] { saved = saveApplicationsCommand(context_.NetworkPath, prompts, slotsShown(), &refused); });
    // Only a successful save closes the dialog; otherwise it stays open with everything as typed.
    if (saved) {
        accept();
        return;
    }
    if (refused > 0) Text[buttonTextBox(refused)]->setFocus();
}

void DefineWindow::Command16_Click() { reject(); }

}  // namespace varkel::admin
