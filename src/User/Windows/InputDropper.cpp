/*
 * Swallows mouse clicks, key presses, shortcuts, wheel, context-menu, touch and tablet input aimed
 * at one window. It does this with an event filter on the whole application, installed by the
 * constructor and removed by the destructor. The filter checks the event type first, then compares
 * the receiving widget's top-level window with the stored one, so every other window keeps its
 * input.
 */
#include "InputDropper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace varkel::user {
namespace {

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

}  // namespace

InputDropper::InputDropper(QWidget* window) : window_(window) {
    QCoreApplication::instance()->installEventFilter(this);
}

InputDropper::~InputDropper() {
    // Input that arrived meanwhile and still waits in the queue is dropped too.
    QCoreApplication::processEvents();
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputDropper::eventFilter(QObject* target, QEvent* event) {
    if (!isUserInput(event->type()) || !target->isWidgetType()) return false;
    // A child widget counts through window(), so a click on any button inside the window is
    // dropped.
    return static_cast<QWidget*>(target)->window() == window_;
}

}  // namespace varkel::user
