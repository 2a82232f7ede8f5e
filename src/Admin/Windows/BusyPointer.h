// What a long command shows while it holds the window's thread.
#pragma once

#include "Progress.h"

#include <QApplication>

#include <functional>
#include <string>

namespace varkel::admin {

// The hourglass pointer for the life of a command.
class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { QApplication::restoreOverrideCursor(); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
};

// Repaints the windows while a command works, taking no input meanwhile.
inline void keepPainting() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// A window's progress for a command: the hourglass while it works, each progress line given to
// `show` and painted at once.
class WindowProgress {
public:
    explicit WindowProgress(std::function<void(const std::string&)> show) {
        progress_.busy = [](bool on) {
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        progress_.line = [show = std::move(show)](const std::string& text) {
            show(text);
            keepPainting();
        };
    }
    const Progress& progress() const { return progress_; }

private:
    Progress progress_;
};

}  // namespace varkel::admin
