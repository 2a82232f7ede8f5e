/*
 * Runs the document check and shows its report. showEvent queues Form_Load with a zero-delay
 * timer, so the window is visible before verifyFilesCommand runs. Its callback moves the progress
 * bar, lets events through and returns false once Close, relabelled Cancel, has been pressed.
 * showReport then enables each repair only when the report lists documents for it, and Copy and
 * Print only when the text is not empty. A repair that reports success sets Changed and runs the
 * whole check again.
 */
#include "VerifyWindow.h"

#include "BusyPointer.h"
#include "Commands.h"
#include "Dialogs.h"
#include "Guarded.h"
#include "VbError.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varkel::admin {
using shared::fromSystem;

VerifyWindow::VerifyWindow(ConsoleContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName("frmVerify");
    setWindowTitle("Verify Files");
    progressBar1_ = new QProgressBar(this);
    progressBar1_->setObjectName("ProgressBar1");
    progressBar1_->setAccessibleName("Documents checked");
    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName("Text1");
    text1_->setAccessibleName("Report");
    text1_->setReadOnly(true);
    text1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // autoDefault is off, so Return in the dialog presses none of these buttons.
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    command1_ = button("Command1", "Convert to Current Key");
    command2_ = button("Command2", "Seal Unsealed Files");
    command3_ = button("Command3", "Copy");
    command4_ = button("Command4", "Print");
    command5_ = button("Command5", "Close");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progressBar1_);
    layout->addWidget(text1_);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {command1_, command2_}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {command3_, command4_, command5_}) buttons->addWidget(b);
    layout->addLayout(buttons);
    resize(720, 460);

    connect(command1_, &QPushButton::clicked, this, &VerifyWindow::Command1_Click);
    connect(command2_, &QPushButton::clicked, this, &VerifyWindow::Command2_Click);
    connect(command3_, &QPushButton::clicked, this, &VerifyWindow::Command3_Click);
    connect(command4_, &QPushButton::clicked, this, &VerifyWindow::Command4_Click);
    connect(command5_, &QPushButton::clicked, this, &VerifyWindow::Command5_Click);
    // Shown on the still-empty report, so the text starts blank and Copy and Print start disabled.
    showReport();
}

void VerifyWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs from the event loop after the show completes; every show starts a check.
    QTimer::singleShot(0, this, &VerifyWindow::Form_Load);
}

// While it checks, only Cancel answers; the rest of the console waits.
void VerifyWindow::Form_Load() {
    // processEvents in the callback can deliver events that reach Form_Load again, and this guard
    // keeps a second check from starting.
    if (checking_) return;
    checking_ = true;
    cancelRequested_ = false;
    // Close stays enabled because, relabelled, it is the way to cancel.
    for (QPushButton* b : {command1_, command2_, command3_, command4_}) b->setEnabled(false);
    command5_->setText("Cancel");
    text1_->setPlainText("Checking the documents...");
    progressBar1_->setValue(0);
    // Cleared first: if verifyFilesCommand throws, the assignment never happens and showReport
    // shows a blank text.
    report_ = {};
    guarded(context_, this, [&] {
        report_ = verifyFilesCommand(context_.NetworkPath, context_.library, [this](size_t done, size_t total) {
            // The maximum follows total on every call; for example, done 3 of total 12 draws a
            // quarter-full bar.
            progressBar1_->setMaximum(static_cast<int>(total));
            progressBar1_->setValue(static_cast<int>(done));
            QCoreApplication::processEvents();  // Cancel is pressed here
            // Returning false asks the command to stop.
            return !cancelRequested_;
        });
    });
    checking_ = false;
    command5_->setText("Close");
    showReport();
}

void VerifyWindow::showReport() {
    // A report with an empty currentKey shows as blank.
    text1_->setPlainText(report_.currentKey.empty() ? QString() : fromSystem(reportText(report_)));
    // Each repair is offered only when the report lists documents it applies to.
    command1_->setEnabled(!convertibleDocuments(report_).empty());
    command2_->setEnabled(!sealableDocuments(report_).empty());
    command3_->setEnabled(!text1_->toPlainText().isEmpty());
    command4_->setEnabled(!text1_->toPlainText().isEmpty());
}

void VerifyWindow::Command1_Click() {
    // While converting, progress messages replace the report text.
    const WindowProgress progress([this](const std::string& text) { text1_->setPlainText(fromSystem(text)); });
    shared::DialogPrompts prompts(context_.dialogs, this);
    bool converted = false;
    guarded(context_, this, [&] {
        converted = convertFoundCommand(context_.NetworkPath, context_.library, prompts, report_, progress.progress());
    });
    // Once set, Changed stays true across later repairs.
    Changed = Changed || converted;
    // The check runs again so the report reflects the converted documents.
    if (converted) Form_Load();
}

void VerifyWindow::Command2_Click() {
    shared::DialogPrompts prompts(context_.dialogs, this);
    bool sealed = false;
    guarded(context_, this, [&] {
        // The busy pointer lasts only for the seal call inside the lambda.
        const BusyPointer busy;
        sealed = sealFoundCommand(context_.NetworkPath, context_.library, prompts, report_);
    });
    Changed = Changed || sealed;
    if (sealed) Form_Load();
}

void VerifyWindow::Command3_Click() { QApplication::clipboard()->setText(text1_->toPlainText()); }

void VerifyWindow::Command4_Click() {
    const QStringList lines = text1_->toPlainText().split('\n');
    try {
        const BusyPointer busy;
        // A VbError from printing is shown as a message; the dialog and its report stay open.
        context_.dialogs.print(this, lines, 10);
    } catch (const platform::VbError& error) {
        // No printer is no reason to lose the report: say so and carry on.
        context_.dialogs.message(this, shared::runTimeErrorText(error.number(), error.detail()));
    }
}

void VerifyWindow::Command5_Click() {
    // While checking, Close only raises the flag, which the progress callback reads on its next
    // call.
    if (checking_) {
        cancelRequested_ = true;
        return;
    }
    accept();
}

}  // namespace varkel::admin
