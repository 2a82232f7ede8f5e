// The launcher's main window: application buttons, the status list and document selection.
#pragma once

#include "DocumentCycle.h"
#include "FolderBrowser.h"
#include "LateSaves.h"
#include "Launcher.h"
#include "LauncherContext.h"
#include "NetworkFolder.h"
#include "Process.h"
#include "SingleLauncher.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSocketNotifier;
class QTimer;

namespace varkel::user {

class frmFinished;

class Form1 : public QMainWindow, private CycleHost {
    Q_OBJECT
public:
    // Runs the start-up (Form_Load).
    explicit Form1(LauncherContext& context, QWidget* parent = nullptr);
    ~Form1() override;

    // SIGTERM, SIGHUP and SIGINT close the launcher in order: at once when it is at rest,
    // else once the cycle in progress has come to its end.
    void endOnTerminationSignals();
    // Asks the launcher to end, as those signals do.
    void requestEnd();
    // How the wait for an application judges that editing has ended.
    void setWaitTimes(const WaitTimes& times);

    // A document named on the command line or handed over by a later start, Windows-style: shown
    // as if it had been picked and, when a single application is defined, opened in it after
    // one question. While a cycle runs it waits until that cycle ends; a later one takes its place.
    void openDocument(const std::string& document);
    // A hand-over from a later start (an empty document: the window comes forward). Answers at
    // once; the document is opened once the window's events run.
    SingleLauncher::Answer handOver(const std::string& document);

    // Handlers, public so that the window's wiring and its tests reach the same code.
    void Interface(int Num);
    void AddToList(const std::string& text) override;
    bool Inst(int32_t pid) override;
    platform::ProcessHandle ProcFromProcID(int32_t idProc);

    const std::string& networkPath() const { return NetworkPath.path(); }
    const std::string& osFamily() const { return OsFamily; }
    // The folder the folder list shows.
    const std::string& dirPath() const { return dirPath_; }
    void setDirPath(const std::string& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWindow();
    void Form_Load();
    void warnAboutCachingMount();
    void Form_Activate();
    void Command15_Click();
    void fleext_Click();
    void hlpabt_Click();
    void hlpus_Click();
    void Drive1_Change();
    void Dir1_Change();
    void Dir1_Click(QListWidgetItem* item);
    void File1_Click(QListWidgetItem* item);
    void Text1_Change();
    void shutDownLibrary();
    void showDocument(const std::string& document);
    void openNext();
    // Says what the network folder lacks and ends the launcher when its window comes up.
    void notReady(const NotReady& what);

    void message(const std::string& text) override;
    bool ask(const std::string& question) override;
    void keepPainting() override;
    void waiting(bool on) override;
    void showFinishedEditing(const std::string& text) override;
    bool finishedEditingPressed() override;
    void closeFinishedEditing() override;
    bool endRequested() override { return endRequested_; }
    void copyTaken(const std::string& copy) override { lateSaves_.forget(copy); }
    void watchForLateSaves(const CycleRecord& written) override { lateSaves_.watch(written); }
    // Takes back the saves that reached copies after Finished Editing (LateSaves.h).
    void takeLateSaves(LateSaves::Due due);
    void endNow();

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    std::array<QPushButton*, kSlotCount + 2> Command{};  // Command[1] .. Command[15]
    QListWidget* List1 = nullptr;
    QComboBox* Drive1 = nullptr;
    QListWidget* Dir1 = nullptr;
    QListWidget* File1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr;
    QCheckBox* chkNew = nullptr;

    LauncherContext& context_;
    shared::NetworkFolder NetworkPath;
    Applications apps;
    std::string OsFamily;
    bool endAtActivation = false;
    bool libraryShutDown = false;
    shared::LibraryKey keys;
    shared::FolderBrowser browser_;
    std::string dirPath_ = "C:\\";
    bool filePicked_ = false;  // the document path names a file picked in the file list
    QString driveShown_;
    WaitTimes waitTimes_;
    bool cycleRunning_ = false;
    bool offering_ = false;            // the question of openDocument is up
    std::optional<std::string> next_;  // handed over while busy: opened once the cycle ends
    bool endRequested_ = false;
    std::unique_ptr<frmFinished> finished_;
    LateSaves lateSaves_;
    QTimer* lateSaveTimer_ = nullptr;
    std::unique_ptr<QSocketNotifier> termination_;
};

}  // namespace varkel::user
