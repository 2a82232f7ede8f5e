// frmGen, "Generate Keys": adds keys to, or replaces, the key list and writes it to the key list
// file; the main window then shows KeyList.
#pragma once

#include "ConsoleContext.h"

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;

namespace varkel::admin {

class GenerateWindow : public QDialog {
    Q_OBJECT
public:
    explicit GenerateWindow(ConsoleContext& context, QWidget* parent = nullptr);

    void Command1_Click();  // Add
    void Command2_Click();  // Replace
    void Command3_Click();  // Cancel
    void Generate(int16_t mode);

    std::vector<std::string> KeyList;  // the key list once keys were generated

private:
    ConsoleContext& context_;
    QLineEdit* text1_;
    QComboBox* combo1_;
};

}  // namespace varkel::admin
