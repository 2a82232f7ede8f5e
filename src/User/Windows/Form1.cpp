/*
 * The launcher's main window builds its widgets in code, reads the network folder at start-up, and
 * runs a document cycle when an application button is clicked. The flags cycleRunning_, offering_
 * and endRequested_ set the order of events: cycles, late-save takes, hand-overs and close
 * requests read them, so nothing starts while a cycle or the open-with question is up, and an end
 * asked for meanwhile waits until the cycle returns. A timer takes late saves on each poll. The
 * library is shut down on Exit or close, after a last take of late saves while the key still
 * exists. The drive, folder, file and name widgets together set the document path in Label1, which
 * a cycle then reads.
 */
#include "Form1.h"

#include "Dialogs.h"
#include "DocumentArgument.h"
#include "File.h"
#include "InputDropper.h"
#include "MountCaches.h"
#include "ProcessWatch.h"
#include "Recovery.h"
#include "TerminationSignal.h"
#include "VbError.h"
#include "WinPath.h"
#include "frmAbout.h"
#include "frmFinished.h"
#include "frmHelp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

namespace varkel::user {
using shared::fromSystem;
using shared::toSystem;

namespace {

// Folder list items keep the full path of their folder under this role, because the text shown is
// only the indented name.
constexpr int kFolderRole = Qt::UserRole;

// An error that carries a run-time number is shown as that numbered error's text; any other
// exception is shown by its own text.
void startUpFailed(shared::Dialogs& dialogs, QWidget* parent, const std::exception& e) {
    const auto* vb = dynamic_cast<const platform::VbError*>(&e);
    dialogs.fatal(parent,
                  vb != nullptr ? shared::runTimeErrorText(vb->number(), vb->detail()) : QString::fromUtf8(e.what()));
}

}  // namespace

// Widgets must exist before Form_Load fills them. The caching warning is skipped when start-up has
// already decided to end.
Form1::Form1(LauncherContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context), keys(context.library) {
    // Whatever a started application leaves running in the background stays ours to watch.
    platform::adoptOrphans();
    buildWindow();
    Form_Load();
    if (!endAtActivation) warnAboutCachingMount();
    lateSaveTimer_ = new QTimer(this);
    lateSaveTimer_->setInterval(waitTimes_.poll);
    connect(lateSaveTimer_, &QTimer::timeout, this, [this] { takeLateSaves(LateSaves::Due::Settled); });
    lateSaveTimer_->start();
}

// Only valid after construction, because it resets the interval of the timer the constructor made.
void Form1::setWaitTimes(const WaitTimes& times) {
    waitTimes_ = times;
    lateSaveTimer_->setInterval(waitTimes_.poll);
}

// Runs like a cycle: no other cycle starts meanwhile, and an end asked for waits until it is done.
void Form1::takeLateSaves(LateSaves::Due due) {
    // Nothing is taken while a cycle or the open-with question runs, or after shutdown, when the
    // key is gone. Setting cycleRunning_ makes clicks, hand-overs and close requests wait, as they
    // would for a cycle.
    if (cycleRunning_ || offering_ || libraryShutDown || lateSaves_.empty()) return;
    cycleRunning_ = true;
    lateSaves_.takeDue(due, waitTimes_.settle, [this](CycleRecord& written) {
        takeLateSave(NetworkPath.path(), written, keys, *this, context_.recorded);
    });
    cycleRunning_ = false;
    // Only the timer's Settled take ends the launcher here. A Present take comes from Interface,
    // which checks for itself, or from shutDownLibrary, which is already part of closing.
    if (endRequested_ && due == LateSaves::Due::Settled) endNow();
}

Form1::~Form1() = default;

// Once, at start-up: a mount that caches can let two desktops open one document at once.
void Form1::warnAboutCachingMount() {
    if (const std::string warning = NetworkPath.cacheWarning(); !warning.empty()) message(warning);
}

void Form1::buildWindow() {
    setObjectName("Form1");
    setWindowTitle("Varkel Encryption Windows Interface");
    auto* central = new QWidget(this);
    setCentralWidget(central);

    Frame2 = new QGroupBox("Interface with", central);
    Frame2->setObjectName("Frame2");
    auto* buttons = new QGridLayout(Frame2);
    // Slot n goes to row (n-1)/2 and column (n-1)%2, so slot 1 is at (0,0), slot 2 at (0,1) and
    // slot 3 at (1,0). Each button passes its own slot number to Interface.
    for (int n = 1; n <= kSlotCount; ++n) {
        Command[n] = new QPushButton(Frame2);
        Command[n]->setObjectName(QString("Command%1").arg(n));
        buttons->addWidget(Command[n], (n - 1) / 2, (n - 1) % 2);
        connect(Command[n], &QPushButton::clicked, this, [this, n] { Interface(n); });
    }
    // The Clear button shares the array with the application buttons; it only empties the status
    // list.
    Command[15] = new QPushButton("Clear", central);
    Command[15]->setObjectName("Command15");
    Command[15]->setAccessibleName("Clear");
    connect(Command[15], &QPushButton::clicked, this, &Form1::Command15_Click);

    List1 = new QListWidget(central);
    List1->setObjectName("List1");
    List1->setAccessibleName("Status");
    List1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    List1->setMinimumWidth(260);
    // The height fits six lines of text plus the frame on both sides.
    List1->setFixedHeight(List1->fontMetrics().height() * 6 + 2 * List1->frameWidth());

    Frame1 = new QGroupBox("File to Process", central);
    Frame1->setObjectName("Frame1");
    Drive1 = new QComboBox(Frame1);
    Drive1->setObjectName("Drive1");
    Drive1->setAccessibleName("Drive");
    Dir1 = new QListWidget(Frame1);
    Dir1->setObjectName("Dir1");
    Dir1->setAccessibleName("Folders");
    File1 = new QListWidget(Frame1);
    File1->setObjectName("File1");
    File1->setAccessibleName("Files");
    Label1 = new QLabel(Frame1);
    Label1->setObjectName("Label1");
    Label1->setAccessibleName("Document path");
    Label1->setFrameShape(QFrame::Panel);
    Label1->setFrameShadow(QFrame::Sunken);

    Frame3 = new QGroupBox("New Document", Frame1);
    Frame3->setObjectName("Frame3");
    Label2 = new QLabel("Document Name", Frame3);
    Label2->setObjectName("Label2");
    Text1 = new QLineEdit(Frame3);
    Text1->setObjectName("Text1");
    Text1->setAccessibleName("Document Name");
    Label2->setBuddy(Text1);
    chkNew = new QCheckBox(Frame3);
    chkNew->setObjectName("chkNew");
    chkNew->setAccessibleName("New document");
    auto* newLayout = new QHBoxLayout(Frame3);
    newLayout->addWidget(Label2);
    newLayout->addWidget(Text1, 1);
    newLayout->addWidget(chkNew);

    auto* pick = new QGridLayout(Frame1);
    pick->addWidget(Drive1, 0, 0);
    pick->addWidget(Dir1, 1, 0);
    pick->addWidget(File1, 0, 1, 2, 1);
    pick->addWidget(Label1, 2, 0, 1, 2);
    pick->addWidget(Frame3, 3, 0, 1, 2);

    auto* status = new QVBoxLayout;
    status->addWidget(List1);
    status->addWidget(Command[15], 0, Qt::AlignRight);
    status->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(Frame2);
    top->addLayout(status, 1);
    auto* whole = new QVBoxLayout(central);
    whole->addLayout(top);
    whole->addWidget(Frame1, 1);

    connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    connect(Dir1, &QListWidget::itemClicked, this, &Form1::Dir1_Click);
    connect(File1, &QListWidget::itemClicked, this, &Form1::File1_Click);
    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });

    QMenu* fle = menuBar()->addMenu("&File");
    fle->setObjectName("fle");
    QAction* fleext = fle->addAction("E&xit");
    fleext->setObjectName("fleext");
    connect(fleext, &QAction::triggered, this, &Form1::fleext_Click);
    QMenu* hlp = menuBar()->addMenu("&Help");
    hlp->setObjectName("hlp");
    QAction* hlpabt = hlp->addAction("&About");
    hlpabt->setObjectName("hlpabt");
    connect(hlpabt, &QAction::triggered, this, &Form1::hlpabt_Click);
    hlp->addSeparator()->setObjectName("hlpdiv");
    QAction* hlpus = hlp->addAction("&Using Varkel Interface");
    hlpus->setObjectName("hlpus");
    connect(hlpus, &QAction::triggered, this, &Form1::hlpus_Click);

    // The blocker keeps adding the first drive from firing Drive1_Change before Form_Load picks
    // C:.
    const QSignalBlocker quiet(Drive1);
    for (const std::string& drive : shared::FolderBrowser::drives()) Drive1->addItem(fromSystem(drive));
}

void Form1::Form_Load() {
    Label1->setText("Select FileName...");
    Label1->repaint();
    {
        const QSignalBlocker quiet(Drive1);
        // The blocker keeps this selection from running Drive1_Change, because setDirPath moves
        // the lists itself. driveShown_ is the drive that is restored when a newly chosen one
        // cannot be read.
        Drive1->setCurrentIndex(Drive1->findText("C:"));
        driveShown_ = Drive1->currentText();
    }
    setDirPath("C:\\");
    List1->clear();
    Text1->clear();
    // Text1_Change checks chkNew, so the box is unchecked and hidden after it, not before.
    Text1_Change();
    chkNew->setChecked(false);
    chkNew->hide();

    const std::optional<shared::NetworkFolder> network = shared::NetworkFolder::fromWorkingFolder();
    // Without a network folder no key is set up. endAtActivation closes the window once it is
    // shown, and keeps closeEvent from shutting down the library.
    if (!network) {
        message(noNetworkFolderMessage());
        endAtActivation = true;
        return;
    }
    NetworkPath = *network;
    // The documents are there: the lists open on the network folder (C:\ stays when it cannot be read).
    setDirPath(NetworkPath.path());
    // Every application button stays hidden unless its slot is defined below, so a start-up that
    // is not ready or that fails shows none.
    for (int n = 1; n <= kSlotCount; ++n) Command[n]->hide();
    try {
        NetworkFolderFiles files = readNetworkFolderFiles(NetworkPath.path());
        if (files.notReady) {  // said before the library writes any key material here
            notReady(*files.notReady);
            return;
        }
        apps = std::move(files.apps);
        OsFamily = user::osFamily();
        // The key is set up before recovery, because recovery seals any document it writes under
        // this key.
        keys.setUp(files.key);
        // A cycle that a crash cut short is finished before any button can start another.
        if (const auto recovered = recoverInterruptedCycle(keys, NetworkPath.path())) message(*recovered);
        // Only slots that have an application get a name and are shown.
        for (int n = 1; n <= kSlotCount; ++n) {
            if (!apps[n]) continue;
            Command[n]->setText(fromSystem(apps[n]->name));
            Command[n]->setAccessibleName(fromSystem(apps[n]->name));
            Command[n]->show();
        }
    } catch (const std::exception& e) {
        startUpFailed(context_.dialogs, this, e);
    }
}

void Form1::notReady(const NotReady& what) {
    QString text = fromSystem(what.explanation);
    // A numbered error comes first, then a blank line, then the explanation.
    if (what.error != 0) text = shared::runTimeErrorText(what.error, what.detail) + "\n\n" + text;
    context_.dialogs.message(this, text);
    endAtActivation = true;
}

void Form1::endOnTerminationSignals() {
    const int fd = platform::terminationSignalDescriptor();
    // Without a descriptor, termination signals are not watched.
    if (fd < 0) return;
    termination_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(termination_.get(), &QSocketNotifier::activated, this, [this] {
        // Disabled at the first activation, so later signals ask for no second end.
        termination_->setEnabled(false);
        requestEnd();
    });
}

void Form1::requestEnd() {
    endRequested_ = true;
    // While a cycle runs only the flag is set, and Interface or takeLateSaves calls endNow when
    // the cycle returns.
    if (!cycleRunning_) endNow();
}

void Form1::endNow() {
    close();
    QCoreApplication::quit();
}

void Form1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Posted to the event loop so that Form_Activate runs once the window is up, and a start-up
    // marked to end closes it then.
    QTimer::singleShot(0, this, &Form1::Form_Activate);
}

void Form1::Form_Activate() {
    if (endAtActivation) close();
}

void Form1::closeEvent(QCloseEvent* event) {
    if (cycleRunning_) {  // the cycle comes to its end first, then the window closes
        endRequested_ = true;
        event->ignore();
        return;
    }
    // The library is shut down only when start-up did not choose to end; in those cases no key was
    // set up.
    if (!endAtActivation) shutDownLibrary();
    event->accept();
}

void Form1::shutDownLibrary() {
    // Exit shuts down and then closes, which reaches here again through closeEvent; the flag makes
    // that second call return.
    if (libraryShutDown) return;
    takeLateSaves(LateSaves::Due::Present);  // with the key, before it is destroyed
    // Set before the attempt, so a failing shutdown is not retried and the timer takes no more
    // late saves.
    libraryShutDown = true;
    try {
        std::string SdkArg;
        context_.library.shutDown(SdkArg);
    } catch (const std::exception& e) {
        // A failure is only reported; the window still closes.
        message(std::string("The key files in the working folder could not all be removed (") + e.what() + ").");
    }
}

void Form1::fleext_Click() {
    shutDownLibrary();
    close();
}

void Form1::Command15_Click() { List1->clear(); }

void Form1::hlpabt_Click() {
    frmAbout about(this);
    about.exec();
}

void Form1::hlpus_Click() {
    frmHelp help(context_.dialogs, this);
    // Help is shown only when its content loads.
    if (help.Form_Load()) help.exec();
}

void Form1::Interface(int Num) {
    // An out-of-range or empty slot is ignored.
    if (Num < 1 || Num > kSlotCount || !apps[Num]) return;
    CycleRequest request;
    request.networkPath = NetworkPath.path();
    request.document = toSystem(Label1->text());
    request.newDocument = chkNew->isChecked();
    request.newName = toSystem(Text1->text());
    request.location = apps[Num]->location;
    request.times = waitTimes_;
    request.recorded = context_.recorded;
    request.reached = context_.reached;
    // A click during a cycle is dropped; waiting() also disables the buttons then.
    if (cycleRunning_) return;
    takeLateSaves(LateSaves::Due::Present);  // a save lying there would refuse the cycle as a leftover
    // A Present take does not end the launcher itself, so an end requested during that take is
    // honoured here.
    if (endRequested_) {
        endNow();
        return;
    }
    cycleRunning_ = true;
    // Input to the window is dropped for the whole cycle. The dropper is reset before the flag
    // clears, so input is taken again only once the cycle is over.
    std::optional<InputDropper> dropper(std::in_place, this);
    const CycleEnd end = runCycle(request, keys, *this);
    dropper.reset();
    cycleRunning_ = false;
    if (endRequested_) {
        endNow();
        return;
    }
    // A document handed over during the cycle opens on the next event-loop turn, however the cycle
    // ended.
    if (next_) QTimer::singleShot(0, this, &Form1::openNext);
    // Only a finished cycle clears the new-document fields; a failed one leaves them for another
    // try.
    if (end != CycleEnd::Done) return;
    filePicked_ = true;  // a new document exists now: the path names it wherever the lists go
    chkNew->setChecked(false);
    const QSignalBlocker quiet(Text1);
    Text1->clear();
}

SingleLauncher::Answer Form1::handOver(const std::string& document) {
    // An ending launcher takes nothing; the starting launcher does not count Ending as handed
    // over.
    if (endAtActivation || endRequested_) return SingleLauncher::Answer::Ending;
    if (document.empty()) {
        raise();
        activateWindow();
        return SingleLauncher::Answer::Shown;
    }
    // The answer is given at once and the opening is posted, so the starting launcher is not held
    // up. Busy means openDocument will park the document in next_, hence Queued.
    const bool busy = cycleRunning_ || offering_;
    QTimer::singleShot(0, this, [this, document] { openDocument(document); });
    return busy ? SingleLauncher::Answer::Queued : SingleLauncher::Answer::Shown;
}

void Form1::openDocument(const std::string& document) {
    if (endAtActivation || endRequested_) return;
    // A newer document replaces one already waiting, and the status list says when it will be
    // shown.
    if (cycleRunning_ || offering_) {
        next_ = document;
        AddToList(shownAfterTheCycleLine(document));
        return;
    }
    showDocument(document);
    raise();
    activateWindow();
    // The question is asked only when exactly one application is defined; with none or several,
    // the user clicks a button. offering_ makes hand-overs and late-save takes wait while the
    // dialog runs its own event loop.
    const std::vector<int> defined = definedApplications(apps);
    if (defined.size() != 1) return;
    const int slot = defined.front();
    offering_ = true;
    const bool yes = context_.dialogs.askYesNo(
        this, fromSystem(openWithQuestion(toSystem(Label1->text()), apps[slot]->name)), windowTitle());
    offering_ = false;
    // On Yes, Interface schedules any waiting document itself; on No, it is scheduled here.
    if (yes) {
        Interface(slot);
    } else if (next_) {
        QTimer::singleShot(0, this, &Form1::openNext);
    }
}

void Form1::openNext() {
    if (!next_ || cycleRunning_ || offering_) return;
    const std::string document = std::move(*next_);
    next_.reset();
    openDocument(document);
}

// The document as a click in the lists would have picked it: its folder shown, its name chosen.
void Form1::showDocument(const std::string& document) {
    std::string path = document;
    try {
        path = platform::canonicalPath(document, NetworkPath.path()).path;
    } catch (const std::exception&) {  // shown as given; the cycle says what is wrong with it
    }
    // Set before setDirPath, so that call keeps the file path in the label instead of writing the
    // folder path.
    filePicked_ = true;
    chkNew->setChecked(false);
    {
        const QSignalBlocker quiet(Text1);
        Text1->clear();
    }
    Label1->setText(fromSystem(path));
    // For "N:\docs\a.txt" the cut is at the last backslash. The lists move to "N:\docs\" and
    // "a.txt" is selected, matched without regard to case. A path with no backslash only sets the
    // label.
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos) return;
    setDirPath(path.substr(0, cut + 1));
    const QList<QListWidgetItem*> found = File1->findItems(fromSystem(path.substr(cut + 1)), Qt::MatchFixedString);
    if (!found.isEmpty()) File1->setCurrentItem(found.front());
}

void Form1::AddToList(const std::string& text) {
    List1->addItem(fromSystem(text));
    const int count = List1->count();
    // Past five lines the list scrolls so the last five show: with 8 lines, item 3 goes to the top
    // and items 3 to 7 are visible.
    if (count > 5) List1->scrollToItem(List1->item(count - 5), QAbstractItemView::PositionAtTop);
}

bool Form1::Inst(int32_t pid) { return user::Inst(OsFamily, pid); }

platform::ProcessHandle Form1::ProcFromProcID(int32_t idProc) { return user::ProcFromProcID(idProc); }

void Form1::message(const std::string& text) { context_.dialogs.message(this, fromSystem(text)); }

bool Form1::ask(const std::string& question) {
    return context_.dialogs.askNoByDefault(this, fromSystem(question), windowTitle());
}

void Form1::keepPainting() {
    // This window's input is dropped during a cycle (InputDropper), not kept for later; the
    // Finished Editing window gets its own.
    QCoreApplication::processEvents();
}

void Form1::waiting(bool on) {
    // The application buttons and the menu are off for the cycle. The repaint shows this at once.
    for (int n = 1; n <= kSlotCount; ++n) Command[n]->setEnabled(!on);
    menuBar()->setEnabled(!on);
    repaint();
}

void Form1::showFinishedEditing(const std::string& text) {
    // Made once and then reused for every later call.
    if (!finished_) finished_ = std::make_unique<frmFinished>(this);
    finished_->setText(fromSystem(text));
    // Shown, never raised or activated: the keyboard stays with the window the user types in.
    if (!finished_->isVisible()) finished_->show();
}

bool Form1::finishedEditingPressed() { return finished_ && finished_->takePressed(); }

void Form1::closeFinishedEditing() {
    if (finished_) finished_->hide();
}

// The folder list shows the folder, the folders above it and its sub-folders, each indented by
// its depth; a click on any of them moves there.
void Form1::setDirPath(const std::string& folder) {
    if (!browser_.setFolder(folder)) return;  // a folder that cannot be read leaves the lists as they were
    // The drive box follows the folder, blocked so that it does not move the lists again.
    if (const int shown = Drive1->findText(fromSystem(browser_.drive()), Qt::MatchFixedString); shown >= 0) {
        const QSignalBlocker quiet(Drive1);
        Drive1->setCurrentIndex(shown);
    }
    driveShown_ = Drive1->currentText();
    Dir1->clear();
    auto add = [this](const std::string& text, const std::string& full, size_t depth) {
        // Each level of depth adds two spaces: depth 2 gets four spaces of indent.
        auto* item = new QListWidgetItem(QString(static_cast<int>(depth) * 2, ' ') + fromSystem(text), Dir1);
        item->setData(kFolderRole, fromSystem(full));
        return item;
    };
    const std::vector<shared::FolderBrowser::Level> levels = browser_.levels();
    QListWidgetItem* current = nullptr;
    // The last level added is the folder itself, so it becomes the current item.
    for (size_t depth = 0; depth < levels.size(); ++depth) current = add(levels[depth].name, levels[depth].path, depth);
    Dir1->setCurrentItem(current);
    // Sub-folders sit one level deeper than the folder shown. The full path of each comes from the
    // browser.
    for (const auto& sub : browser_.subfolders()) add(sub, browser_.filePath(sub), levels.size());
    dirPath_ = browser_.folder();
    Dir1_Change();
    // Until a file is picked, the document path is the folder shown (with the name typed, if any).
    if (!filePicked_) Label1->setText(fromSystem(documentPath(dirPath_, toSystem(Text1->text()))));
}

void Form1::Drive1_Change() {
    const std::string drive = toSystem(Drive1->currentText());
    // A separate browser tests the drive, so a drive that fails leaves browser_ and the lists as
    // they were.
    if (shared::FolderBrowser probe; probe.setDrive(drive)) {
        setDirPath(drive + "\\");
        return;
    }
    // A drive that is not ready, or a lost network drive, is ignored.
    const QSignalBlocker quiet(Drive1);
    // Goes back to the drive that was last shown, without firing this handler again.
    Drive1->setCurrentIndex(Drive1->findText(driveShown_));
}

void Form1::Dir1_Change() {
    File1->clear();
    for (const auto& name : browser_.files()) File1->addItem(fromSystem(name));
}

void Form1::Dir1_Click(QListWidgetItem* item) {
    if (item == nullptr) return;
    setDirPath(toSystem(item->data(kFolderRole).toString()));
}

void Form1::File1_Click(QListWidgetItem* item) {
    if (item == nullptr) return;
    Label1->setText(fromSystem(documentPath(dirPath_, toSystem(item->text()))));
    // A picked file is an existing document. Text1 is cleared under a blocker so Text1_Change does
    // not clear the picked flag and tick New.
    filePicked_ = true;
    chkNew->setChecked(false);
    const QSignalBlocker quiet(Text1);
    Text1->clear();
}

void Form1::Text1_Change() {
    // Typing a name means a new document: the path becomes the folder plus the name, and New is
    // ticked.
    filePicked_ = false;
    Label1->setText(fromSystem(documentPath(dirPath_, toSystem(Text1->text()))));
    chkNew->setChecked(true);
}

}  // namespace varkel::user
