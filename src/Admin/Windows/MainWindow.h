// frmMain, the administrator console's main window: it shows the network folder, the lists and
// the keys, and hands each command to the console's logic (Commands.h).
#pragma once

#include "Commands.h"
#include "ConsoleContext.h"
#include "ConsoleLists.h"

#include <QMainWindow>

#include <optional>
#include <string>
#include <vector>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace varkel::admin {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up load (Form_Load).
    explicit MainWindow(ConsoleContext& context, QWidget* parent = nullptr);

    void Form_Load();
    void Timer1_Timer();
    void Timer2_Timer();
    void List3_Click();
    void Command1_Click();   // Add... (Locked Files)
    void Command2_Click();   // Delete (Locked Files)
    void Command3_Click();   // Select... (Network Path)
    void Command4_Click();   // Delete (Current Files)
    void Command5_Click();   // Generate Keys...
    void Command6_Click();   // Set Key
    void Command8_Click();   // Convert Encrypted Files to New Key...
    void Command9_Click();   // Encrypt New Folder...
    void Command10_Click();  // Restore Files
    void Command12_Click();  // Transfer Files
    void Command11_Click();  // Define Applications...
    void Command13_Click();  // Lock All
    void Command14_Click();  // Unlock All
    void fleext_Click();     // File, Exit
    void flever_Click();     // File, Verify Files...
    void hlpabt_Click();     // Help, About
    void showHelp(const char* HelpFile);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // MainWindowLayout.cpp: the controls, their layout and their wiring.
    void buildWindow();
    void buildMenus();
    QPushButton* button(const char* name, const char* caption, QWidget* frame);

    template <class Command>
    void guarded(Command&& command);
    const NetworkFolder& network() const { return context_.NetworkPath; }
    Progress progress();
    void working(bool on);
    void setWorkEnabled(bool enabled);
    void showKeyList(const std::vector<std::string>& keys);
    void showLocks(const std::vector<shared::LockView>& locks);
    void showFiles(const std::vector<std::string>& files, bool caption = true);
    void shutDownLibrary();
    // Whether the lists a timer shows changed since its last look (see ListWatch); a watch is
    // made at the first look after a start-up load.
    bool listsChanged(std::optional<ListWatch>& watch, std::initializer_list<const char*> names);

    ConsoleContext& context_;
    shared::DialogPrompts prompts_;
    QGroupBox* frame3_ = nullptr;
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QListWidget* list3_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLabel* label2_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* timer1_ = nullptr;
    std::optional<ListWatch> locksWatch_;
    std::optional<ListWatch> filesWatch_;
    QTimer* timer2_ = nullptr;
    std::vector<QWidget*> work_;  // the controls that need a network path
    QAction* flever_ = nullptr;   // so does File, Verify Files...
    bool shutDown_ = false;
    bool working_ = false;  // a command is running; closing waits for its end
    bool closeRequested_ = false;
};

}  // namespace varkel::admin
