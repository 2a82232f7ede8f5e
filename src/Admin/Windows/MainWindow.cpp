/*
 * Carries out the main window's commands. Form_Load asks startUp for the console state, records
 * the network folder in the shared context and enables the work controls only when a folder is
 * known. It then fills the fields and lists. The two timers refresh the locks and the current
 * files only when their list files change. Each command runs its logic under guarded, so an
 * unhandled failure shuts the library down and ends the program; otherwise the command redisplays
 * what it changed. The working_ and closeRequested_ flags hold a close back while a long command
 * or dialog runs, and replay it afterwards.
 */
#include "MainWindow.h"

#include "BusyPointer.h"
#include "ConsoleLists.h"
#include "ConvertWindow.h"
#include "DefineWindow.h"
#include "GenerateWindow.h"
#include "Guarded.h"
#include "HelpWindow.h"
#include "ListEntries.h"
#include "SystemFileNames.h"
#include "VerifyWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTimer>

namespace varkel::admin {
using shared::fromSystem;
using shared::toSystem;

MainWindow::MainWindow(ConsoleContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context), prompts_(context.dialogs, this) {
    setObjectName("frmMain");
    setWindowTitle("Varkel Encryption Windows Interface Network Administration");
    buildWindow();
    buildMenus();
    Form_Load();
    // Once, at start-up: a mount that caches can let two desktops open one document at once.
    if (network().known()) guarded([&] { warnAboutCaches(network(), prompts_); });
    // The timers start only after the load, so their first tick sees the folder that Form_Load
    // recorded.
    timer1_->start();
    timer2_->start();
}

template <class Command>
void MainWindow::guarded(Command&& command) {
    admin::guarded(context_, this, std::forward<Command>(command));
}

// The hourglass, the progress line and the progress bar of a long command.
Progress MainWindow::progress() {
    Progress shown;
    // The three callbacks let the command logic drive the hourglass, the status line and the bar
    // without knowing these widgets.
    shown.busy = [this](bool on) { working(on); };
    shown.line = [this](const std::string& text) {
        label2_->setText(fromSystem(text));
        // An empty text hides the line instead of leaving a blank label.
        label2_->setVisible(!text.empty());
        label2_->repaint();
        keepPainting();
    };
    shown.count = [this](size_t done, size_t total) {
        // The range is set before the value: with total 200 and done 50, the bar reads "50 of 200"
        // through the format that buildWindow sets.
        progress_->setRange(0, static_cast<int>(total));
        progress_->setValue(static_cast<int>(done));
        progress_->show();
    };
    return shown;
}

void MainWindow::working(bool on) {
    working_ = on;  // closing waits for the command's end
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Each command starts with an empty status line, which shows again only once text arrives.
        label2_->clear();
        return;
    }
    QApplication::restoreOverrideCursor();
    label2_->hide();
    progress_->hide();
}

void MainWindow::setWorkEnabled(bool enabled) {
    for (QWidget* w : work_) w->setEnabled(enabled);
    // The Verify Files menu action is not in work_, so it is switched here alongside the work
    // controls.
    flever_->setEnabled(enabled);
}

void MainWindow::Form_Load() {
    guarded([&] {
        list1_->clear();
        list2_->clear();
        list3_->clear();
        text1_->clear();
        text2_->clear();
        const ConsoleState state = startUp(context_.library, prompts_, progress());
        // With no folder, NetworkPath is reset to an empty NetworkFolder instead of keeping the
        // previous one.
        context_.NetworkPath = state.network.value_or(NetworkFolder());
        // The watches are dropped, so the next timer tick builds new ones on the list files of the
        // folder now in force.
        locksWatch_.reset();
        filesWatch_.reset();
        setWorkEnabled(state.network.has_value());
        // Without a folder the lists and key fields stay as cleared above.
        if (!state.network) return;
        text1_->setText(fromSystem(state.network->asRead()));
        text2_->setText(fromSystem(state.key));
        showKeyList(state.keyList);
        showLocks(state.locks);
        showFiles(state.files);
    });
}

void MainWindow::Timer1_Timer() {
    guarded([&] {
        // The Locked Files list depends on two files, the locks and their holders, so a change to
        // either causes a reread. When ifReadable gives nothing, the list stays as it is until a
        // later tick.
        if (!listsChanged(locksWatch_, {shared::kLockedFile, shared::kHoldersFile})) return;
        if (auto locks = ifReadable([&] { return lockedFiles(network()); })) showLocks(*locks);
    });
}

void MainWindow::Timer2_Timer() {
    guarded([&] {
        if (!listsChanged(filesWatch_, {shared::kFilesFile})) return;
        if (auto files = ifReadable([&] { return currentFiles(network()); })) showFiles(*files);
    });
}

bool MainWindow::listsChanged(std::optional<ListWatch>& watch, std::initializer_list<const char*> names) {
    if (!watch) {
        std::vector<std::string> files;
        for (const char* name : names) files.push_back(network().file(name));
        watch.emplace(std::move(files));
    }
    return watch->changed();
}

void MainWindow::List3_Click() {
    const QList<QListWidgetItem*> selected = list3_->selectedItems();
    // Copies the first selected key into the Current Key field; List3 allows one selection only.
    if (!selected.isEmpty()) text2_->setText(selected.front()->text());
}

void MainWindow::Command1_Click() {
    const std::string picked = context_.pickers.file(this, Pickers::FileRole::Lock, pickerStartFolder(network()));
    // An empty path ends the command without running anything or touching the lists.
    if (picked.empty()) return;
    guarded([&] {
        addLockCommand(network(), picked);
        showLocks(lockedFiles(network()));
    });
}

void MainWindow::Command2_Click() {
    guarded([&] {
        if (deleteLocksCommand(network(), prompts_, selectedEntries(list1_))) showLocks(lockedFiles(network()));
    });
}

void MainWindow::Command3_Click() {
    const std::string folder =
        context_.pickers.folder(this, "Select Folder for Network Path", pickerStartFolder(network()));
    if (!folder.empty()) guarded([&] { chooseNetworkFolder(folder); });
    // Form_Load runs whether or not a folder was picked, so the window always shows the state
    // startUp reports.
    Form_Load();
}

void MainWindow::Command4_Click() {
    guarded([&] {
        if (!deleteFilesCommand(network(), prompts_, selectedEntries(list2_))) return;
        // A list that has gone leaves the caption to the next refresh.
        const std::vector<std::string> files = currentFiles(network());
        showFiles(files, !files.empty());
    });
}

void MainWindow::Command5_Click() {
    GenerateWindow window(context_, this);
    if (window.exec() == QDialog::Accepted) showKeyList(window.KeyList);
}

void MainWindow::Command6_Click() {
    guarded([&] {
        text2_->setText(fromSystem(setKeyCommand(network(), context_.library, prompts_, toSystem(text2_->text()))));
    });
}

void MainWindow::Command8_Click() {
    bool ConvertDone = false;
    // A close asked for while the dialog is open only sets closeRequested_, and the close() at the
    // end replays it.
    working_ = true;  // closing waits until the conversion has ended
    {
        // The block destroys the dialog before working_ clears, so the replayed close finds
        // nothing still open.
        ConvertWindow window(context_, this);
        window.exec();
        ConvertDone = window.ConvertDone;
    }
    working_ = false;
    if (ConvertDone) {
        guarded([&] {
            text2_->setText(fromSystem(network().keyInForce()));
            showFiles(currentFiles(network()));
        });
    }
    if (closeRequested_) close();
}

void MainWindow::Command9_Click() {
    const std::string picked = context_.pickers.folder(this, "Select Folder to Encrypt", pickerStartFolder(network()));
    if (picked.empty()) return;
    // Timer2 is held while the folder is encrypted, and the list is refreshed once at the end
    // instead.
    timer2_->stop();
    guarded([&] {
        encryptNewFolderCommand(network(), context_.library, prompts_, picked, progress());
        showFiles(currentFiles(network()));
    });
    timer2_->start();
    if (closeRequested_) close();
}

void MainWindow::Command10_Click() {
    const std::string picked =
        context_.pickers.folder(this, "Select Folder to Restore from", pickerStartFolder(network()));
    TransferOutcome::Next next = TransferOutcome::Next::Stay;
    guarded([&] { next = restoreCommand(network(), prompts_, picked); });
    // The whole window is reloaded only when restoreCommand asks for it; Stay leaves everything as
    // shown.
    if (next == TransferOutcome::Next::Reload) Form_Load();
}

void MainWindow::Command11_Click() {
    DefineWindow window(context_, this);
    window.exec();
}

void MainWindow::Command12_Click() {
    const std::string picked = context_.pickers.folder(this, "Select Folder to Transfer", pickerStartFolder(network()));
    TransferOutcome::Next next = TransferOutcome::Next::Stay;
    guarded([&] { next = transferCommand(network(), prompts_, picked); });
    if (next != TransferOutcome::Next::EndConsole) return;
    // The system files are gone from their places: nothing is left to refresh or to work on.
    timer1_->stop();
    timer2_->stop();
    // fleext_Click shuts the library down, closes the window and quits.
    fleext_Click();
}

void MainWindow::Command13_Click() {
    guarded([&] { lockAllCommand(network()); });
    // Rechecks the locks at once instead of waiting up to ten seconds; Timer1_Timer still rereads
    // only if the lock files changed.
    Timer1_Timer();
}

void MainWindow::Command14_Click() {
    guarded([&] { unlockAllCommand(network(), prompts_); });
    Timer1_Timer();
}

void MainWindow::showHelp(const char* HelpFile) {
    HelpWindow window(context_, HelpFile, this);
    // HelpWindow does not catch Form_Load's VbError, so a help file that cannot be read ends the
    // program here before the window shows.
    guarded([&] { window.Form_Load(); });
    window.exec();
}

void MainWindow::hlpabt_Click() {
    AboutWindow window(this);
    window.exec();
}

void MainWindow::shutDownLibrary() {
    // shutDown_ makes the shut-down run once: Exit calls it, and the close() that follows reaches
    // closeEvent, which calls it again.
    if (shutDown_) return;
    shutDown_ = true;
    guarded([&] { shutDownCommand(context_.library); });
}

void MainWindow::flever_Click() {
    bool changed = false;
    working_ = true;  // closing waits until a repair has ended
    timer2_->stop();
    {
        VerifyWindow window(context_, this);
        window.exec();
        changed = window.Changed;
    }
    // Timer2 restarts before working_ clears, and the lists are redrawn only when the dialog
    // reports a change.
    timer2_->start();
    working_ = false;
    if (changed) {
        guarded([&] { showFiles(currentFiles(network())); });
        // After a change the locks are rechecked too, through the same change test as the timer.
        Timer1_Timer();
    }
    if (closeRequested_) close();
}

void MainWindow::fleext_Click() {
    shutDownLibrary();
    close();
    // quit ends the event loop whether or not closeEvent accepted the close.
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The library's key set-up must outlive the documents being encrypted.
    if (working_) {
        // The close is remembered; the command that set working_ calls close() again when it
        // finishes.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    shutDownLibrary();
    event->accept();
}

}  // namespace varkel::admin
