// frmMain's controls, their layout and wiring, and how its lists show what the logic gives.
#include "MainWindow.h"

#include "Dialogs.h"
#include "HelpTopics.h"
#include "ListEntries.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varkel::admin {
using shared::fromSystem;

namespace {

// Ten seconds, in milliseconds, as QTimer expects.
constexpr int kRefreshInterval = 10000;

// A list's refresh: every ten seconds once started.
QTimer* refreshTimer(const char* name, QObject* owner) {
    // The timer belongs to the frame it is given and is deleted with it; it is only set up here,
    // and MainWindow's constructor starts it after the first load.
    auto* timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(kRefreshInterval);
    return timer;
}

}  // namespace

QPushButton* MainWindow::button(const char* name, const char* caption, QWidget* frame) {
    auto* b = new QPushButton(caption, frame);
    b->setObjectName(name);
    // The accessible name drops the & mnemonic marker, so "E&xit" would become "Exit".
    b->setAccessibleName(QString(caption).remove('&'));
    return b;
}

void MainWindow::buildWindow() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);

    auto frame = [&](const char* name, const char* caption) {
        // Every group box is parented to the central widget; the grid at the end places them.
        auto* f = new QGroupBox(caption, central);
        f->setObjectName(name);
        return f;
    };
    auto list = [&](const char* name, const char* accessible, QWidget* parentFrame, bool multiple) {
        auto* l = new QListWidget(parentFrame);
        l->setObjectName(name);
        l->setAccessibleName(accessible);
        // The Locked Files and Current Files lists allow extended selection, so Delete gets every
        // selected entry through selectedEntries; the key list takes one at a time.
        l->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        return l;
    };

    // Locked Files
    auto* frame1 = frame("Frame1", "Locked Files");
    list1_ = list("List1", "Locked Files", frame1, true);
    auto* command1 = button("Command1", "Add...", frame1);
    auto* command2 = button("Command2", "Delete", frame1);
    auto* command13 = button("Command13", "Lock All", frame1);
    auto* command14 = button("Command14", "Unlock All", frame1);
    timer1_ = refreshTimer("Timer1", frame1);
    {
        auto* layout = new QVBoxLayout(frame1);
        layout->addWidget(list1_);
        auto* row = new QHBoxLayout;
        for (auto* b : {command1, command2, command13, command14}) row->addWidget(b);
        layout->addLayout(row);
    }

    // Network Path
    auto* frame2 = frame("Frame2", "Network Path");
    text1_ = new QLineEdit(frame2);
    text1_->setObjectName("Text1");
    text1_->setAccessibleName("Network Path");
    // The path cannot be typed: it changes only through Select..., which reloads the window.
    text1_->setReadOnly(true);
    auto* command3 = button("Command3", "Select...", frame2);
    {
        auto* layout = new QHBoxLayout(frame2);
        layout->addWidget(text1_);
        layout->addWidget(command3);
    }

    // Current Files
    frame3_ = frame("Frame3", "Current Files");
    list2_ = list("List2", "Current Files", frame3_, true);
    auto* command4 = button("Command4", "Delete", frame3_);
    // Timer2 belongs to the Current Files frame, as Timer1 belongs to Locked Files.
    timer2_ = refreshTimer("Timer2", frame3_);
    {
        auto* layout = new QVBoxLayout(frame3_);
        layout->addWidget(list2_);
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(command4);
        layout->addLayout(row);
    }

    // Key Management
    auto* frame4 = frame("Frame4", "Key Management");
    auto* label1 = new QLabel("Current Key", frame4);
    label1->setObjectName("Label1");
    text2_ = new QLineEdit(frame4);
    text2_->setObjectName("Text2");
    text2_->setAccessibleName("Current Key");
    // The buddy makes a mnemonic on the label move focus to the key field.
    label1->setBuddy(text2_);
    list3_ = list("List3", "Key Management", frame4, false);
    label2_ = new QLabel(frame4);
    label2_->setObjectName("Label2");
    label2_->setAccessibleName("Progress");
    // The status line and the bar stay hidden until a command's progress shows them, and
    // working(false) hides them again.
    label2_->hide();
    progress_ = new QProgressBar(frame4);
    progress_->setObjectName("ProgressBar1");
    progress_->setAccessibleName("Progress");
    // %v of %m shows, for example, "50 of 200" once progress() has set the range and the value.
    progress_->setFormat("%v of %m");
    progress_->hide();
    auto* command5 = button("Command5", "Generate Keys...", frame4);
    auto* command6 = button("Command6", "Set Key", frame4);
    auto* command8 = button("Command8", "Convert Encrypted Files to New Key...", frame4);
    auto* command9 = button("Command9", "Encrypt New Folder...", frame4);
    {
        auto* layout = new QGridLayout(frame4);
        layout->addWidget(label1, 0, 0);
        layout->addWidget(text2_, 0, 1);
        layout->addWidget(command6, 0, 2);
        // The key list spans rows 1 to 4 beside the buttons in column 2, and the status line and
        // bar take the full width in rows 5 and 6.
        layout->addWidget(list3_, 1, 0, 4, 2);
        layout->addWidget(command5, 1, 2);
        layout->addWidget(command8, 2, 2);
        layout->addWidget(command9, 3, 2);
        layout->addWidget(label2_, 5, 0, 1, 3);
        layout->addWidget(progress_, 6, 0, 1, 3);
    }

    // Applications
    auto* frame5 = frame("Frame5", "Applications");
    auto* command11 = button("Command11", "Define Applications...", frame5);
    (new QHBoxLayout(frame5))->addWidget(command11);

    // Security
    auto* frame6 = frame("Frame6", "Security");
    auto* command12 = button("Command12", "Transfer Files", frame6);
    auto* command10 = button("Command10", "Restore Files", frame6);
    {
        auto* layout = new QHBoxLayout(frame6);
        layout->addWidget(command12);
        layout->addWidget(command10);
    }

    // Network Path spans the top row. Locked Files and Current Files stack on the left, with Key
    // Management spanning both of their rows on the right, and Applications and Security share the
    // bottom row.
    grid->addWidget(frame2, 0, 0, 1, 2);
    grid->addWidget(frame1, 1, 0);
    grid->addWidget(frame3_, 2, 0);
    grid->addWidget(frame4, 1, 1, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(frame5);
    bottom->addWidget(frame6);
    grid->addLayout(bottom, 3, 0, 1, 2);
    resize(900, 640);

    // Everything that works on the network folder waits for one: with none known, Lock All,
    // Unlock All, Transfer Files and Restore Files would work on the lists of the working folder.
    work_ = {text2_,   list1_,   list2_,   list3_,    command1,  command2,  command4,  command5,
             command6, command8, command9, command11, command13, command14, command12, command10};

    // Select... (command3) is not in work_, so it stays enabled and a folder can be chosen when
    // none is known.
    connect(timer1_, &QTimer::timeout, this, &MainWindow::Timer1_Timer);
    connect(timer2_, &QTimer::timeout, this, &MainWindow::Timer2_Timer);
    // The key is copied on itemClicked, so moving through List3 with the keyboard does not change
    // the Current Key field.
    connect(list3_, &QListWidget::itemClicked, this, &MainWindow::List3_Click);
    connect(command1, &QPushButton::clicked, this, &MainWindow::Command1_Click);
    connect(command2, &QPushButton::clicked, this, &MainWindow::Command2_Click);
    connect(command3, &QPushButton::clicked, this, &MainWindow::Command3_Click);
    connect(command4, &QPushButton::clicked, this, &MainWindow::Command4_Click);
    connect(command5, &QPushButton::clicked, this, &MainWindow::Command5_Click);
    connect(command6, &QPushButton::clicked, this, &MainWindow::Command6_Click);
    connect(command8, &QPushButton::clicked, this, &MainWindow::Command8_Click);
    connect(command9, &QPushButton::clicked, this, &MainWindow::Command9_Click);
    connect(command11, &QPushButton::clicked, this, &MainWindow::Command11_Click);
    connect(command13, &QPushButton::clicked, this, &MainWindow::Command13_Click);
    connect(command14, &QPushButton::clicked, this, &MainWindow::Command14_Click);
    connect(command12, &QPushButton::clicked, this, &MainWindow::Command12_Click);
    connect(command10, &QPushButton::clicked, this, &MainWindow::Command10_Click);
}

void MainWindow::buildMenus() {
    auto action = [&](QMenu* menu, const char* name, const char* caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("fle");
    // flever_ is kept as a member because setWorkEnabled switches it with the work controls.
    flever_ = action(file, "flever", "&Verify Files...");
    connect(flever_, &QAction::triggered, this, &MainWindow::flever_Click);
    file->addSeparator();
    connect(action(file, "fleext", "E&xit"), &QAction::triggered, this, &MainWindow::fleext_Click);

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("hlp");
    connect(action(help, "hlpabt", "&About"), &QAction::triggered, this, &MainWindow::hlpabt_Click);
    help->addSeparator()->setObjectName("hlpdiv");
    for (const HelpTopic& topic : kHelpTopics) {
        // The lambda keeps the pointer, not a copy of the text, so kHelpTopics' strings must live
        // as long as the window.
        const char* helpFile = topic.file;
        connect(action(help, topic.menuName, topic.caption), &QAction::triggered, this,
                [this, helpFile] { showHelp(helpFile); });
    }
}

void MainWindow::showKeyList(const std::vector<std::string>& keys) {
    // The key list is rebuilt from scratch, so unlike the other two lists it keeps no selection.
    list3_->clear();
    for (const std::string& key : keys) list3_->addItem(fromSystem(key));
}

// Each lock with its holder and age; the item keeps the lock list's entry for the commands.
void MainWindow::showLocks(const std::vector<shared::LockView>& locks) {
    std::vector<ListEntry> entries;
    // The lock's text is what shows, and its document is the entry that selectedEntries later
    // hands to Delete.
    for (const shared::LockView& lock : locks) entries.push_back({lock.text, lock.document});
    showKeepingSelection(list1_, entries);
}

void MainWindow::showFiles(const std::vector<std::string>& files, bool caption) {
    std::vector<ListEntry> entries;
    // For current files, the text shown and the entry kept are the same string.
    for (const std::string& file : files) entries.push_back({file, file});
    showKeepingSelection(list2_, entries);
    // With caption false the title keeps its old count; three files otherwise give "Current Files
    // (3)".
    if (caption) frame3_->setTitle(QStringLiteral("Current Files (%1)").arg(files.size()));
}

}  // namespace varkel::admin
