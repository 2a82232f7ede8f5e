#include "frmFinished.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varkel::user {

frmFinished::frmFinished(QWidget* parent) : QDialog(parent) {
    setObjectName("frmFinished");
    setWindowTitle("Varkel Encryption Windows Interface");
    // Not modal: the launcher's own window takes no input during a cycle anyway, and a modal
    // window is one that window managers tend to bring forward and focus.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    cmdFinished = new QPushButton("Finished Editing", this);
    cmdFinished->setObjectName("cmdFinished");
    cmdFinished->setAccessibleName("Finished Editing");
    // Return, Enter and Space meant for the editor must never press it.
    cmdFinished->setAutoDefault(false);
    cmdFinished->setDefault(false);
    cmdFinished->setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(cmdFinished, 0, Qt::AlignCenter);
    for (QObject* target : {static_cast<QObject*>(this), static_cast<QObject*>(cmdFinished)})
        target->installEventFilter(this);
    connect(cmdFinished, &QPushButton::clicked, this, &frmFinished::cmdFinished_Click);
}

void frmFinished::setText(const QString& text) {
    Label1->setText(text);
    Label1->setAccessibleName(text);
}

bool frmFinished::takePressed() {
    const bool pressed = pressed_;
    pressed_ = false;
    return pressed;
}

void frmFinished::reject() { pressed_ = true; }

bool frmFinished::eventFilter(QObject* target, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;  // Escape would close it, Return and Space would press the button
        default:
            return QDialog::eventFilter(target, event);
    }
}

void frmFinished::cmdFinished_Click() { pressed_ = true; }

}  // namespace varkel::user
