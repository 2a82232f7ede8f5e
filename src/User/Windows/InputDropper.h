// Drops the user's input to one window for as long as it lives, instead of keeping it for
// later: a click on a greyed button while a document is open must not start another cycle
// once the buttons are back. Other windows (the Finished Editing window, a message box) still
// get theirs.
#pragma once

#include <QObject>

class QWidget;

namespace varkel::user {

class InputDropper : public QObject {
public:
    explicit InputDropper(QWidget* window);
    ~InputDropper() override;
    InputDropper(const InputDropper&) = delete;
    InputDropper& operator=(const InputDropper&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    QWidget* window_;
};

}  // namespace varkel::user
