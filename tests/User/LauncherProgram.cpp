// The launcher program as VrkWin runs it (document argument, one launcher per working folder,
// the window), with short waits and dialogs that print to standard error, one a line:
//
//   launcher-program [--yes] [ARGUMENT...]
//
// Every question is answered No, or Yes with --yes. It runs until it is asked to end (SIGTERM).
#include "LauncherProgram.h"
#include "Dialogs.h"
#include "Library.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>

namespace {

class PrintedDialogs : public varkel::shared::Dialogs {
public:
    explicit PrintedDialogs(bool yes) : yes_(yes) {}
    void message(QWidget*, const QString& text) override {
        std::cerr << "message: " << text.toStdString() << std::endl;
    }
    bool askYesNo(QWidget*, const QString& text, const QString&) override { return answer(text); }
    bool askNoByDefault(QWidget*, const QString& text, const QString&) override { return answer(text); }
    [[noreturn]] void fatal(QWidget*, const QString& text) override {
        std::cerr << "fatal: " << text.toStdString() << std::endl;
        std::_Exit(3);
    }

private:
    bool answer(const QString& text) {
        std::cerr << "question: " << text.toStdString() << std::endl;
        return yes_;
    }
    bool yes_;
};

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList arguments = QApplication::arguments().mid(1);
    const bool yes = !arguments.isEmpty() && arguments.front() == "--yes";
    if (yes) arguments.pop_front();
    PrintedDialogs dialogs(yes);
    varkel::shared::Library library;
    varkel::user::LauncherContext context{library, dialogs};
    using std::chrono::milliseconds;
    const varkel::user::WaitTimes times{
        .poll = milliseconds(20), .settle = milliseconds(300), .handOff = milliseconds(4000)};
    return varkel::user::runLauncher(arguments, context, times);
}
