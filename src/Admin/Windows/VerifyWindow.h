// "Verify Files": checks every registered document against its seal, with a progress bar and
// Cancel, then shows the report, which can be copied and printed, and offers its two repairs.
#pragma once

#include "ConsoleContext.h"
#include "Verification.h"

#include <QDialog>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace varkel::admin {

class VerifyWindow : public QDialog {
    Q_OBJECT
public:
    explicit VerifyWindow(ConsoleContext& context, QWidget* parent = nullptr);

    void Form_Load();       // the check, then the report
    void Command1_Click();  // Convert to Current Key
    void Command2_Click();  // Seal Unsealed Files
    void Command3_Click();  // Copy
    void Command4_Click();  // Print
    void Command5_Click();  // Cancel while checking, else Close

    bool Changed = false;  // a repair changed documents or lists

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showReport();

    ConsoleContext& context_;
    VerificationReport report_;
    bool checking_ = false;
    bool cancelRequested_ = false;

    QProgressBar* progressBar1_;
    QPlainTextEdit* text1_;
    QPushButton* command1_;
    QPushButton* command2_;
    QPushButton* command3_;
    QPushButton* command4_;
    QPushButton* command5_;
};

}  // namespace varkel::admin
