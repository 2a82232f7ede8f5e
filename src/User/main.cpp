/*
 * Entry point of the user launcher. It answers --help and --version before any Qt setup. Otherwise
 * it creates the application, the shared dialogs and cipher library, and hands the remaining
 * arguments to runLauncher, whose status becomes the exit code.
 */
#include "LauncherProgram.h"
#include "ProgramInfo.h"

#include <QApplication>
#include <QIcon>

namespace {

const char* const kHelp =
    "The user launcher of a Varkel network folder: opens one encrypted document at a time in\n"
    "the application of the chosen button and encrypts it again when that application ends.\n"
    "It works in the current folder, which holds network.dat (the network folder, e.g. N:\\)\n"
    "and the user guide userhelp.txt; drives are mapped in ~/.config/varkel/drives or\n"
    "/etc/varkel/drives (\"N: /srv/varkel/share\").\n"
    "\n"
    "DOCUMENT, a file on the mounted share (/srv/varkel/share/Docs/a.txt) or a path as the\n"
    "network folder's lists write it (N:\\Docs\\a.txt), is shown as if it had been picked; with\n"
    "a single application defined, the launcher asks once and opens it there. A launcher\n"
    "already running in the same folder is handed the document instead.\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Runs before QApplication is built; a returned status means the request was handled, and it
    // becomes the exit code.
    if (const auto status =
            varkel::shared::answerInformationRequest(argc, argv, "VrkWin", kHelp, "[--help | --version | DOCUMENT]"))
        return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varkel Encryption Windows Interface");
    // The desktop ties the window to its menu entry and shows the installed icon.
    QApplication::setDesktopFileName("org.varkel.VrkWin");
    QApplication::setWindowIcon(QIcon::fromTheme("org.varkel.VrkWin"));
    varkel::shared::Dialogs dialogs;
    varkel::shared::Library library;
    varkel::user::LauncherContext context{library, dialogs};
    // mid(1) drops the program name. arguments() is read after QApplication has removed Qt's own
    // options, so what remains is what runLauncher checks for being at most one document.
    return varkel::user::runLauncher(QApplication::arguments().mid(1), context);
}
