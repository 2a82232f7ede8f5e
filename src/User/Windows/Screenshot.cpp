// Starts the launcher in the current (working) folder offscreen and saves a picture of it:
//   vrkwin-screenshot OUTPUT.png [FOLDER]     the window, with the folder list at FOLDER
//   vrkwin-screenshot --message OUTPUT.png    the first message box it shows (a start-up that
//                                             says what is missing), answered with OK
#include "Form1.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Saves the first modal window that comes up as `file`, then closes it.
void saveFirstModal(const QString& file, bool& saved) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, [poll, file, &saved] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) return;
        poll->stop();
        saved = modal->grab().save(file);
        modal->close();
    });
    poll->start(20);
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool message = argc >= 2 && std::strcmp(argv[1], "--message") == 0;
    if (message ? argc != 3 : argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: vrkwin-screenshot OUTPUT.png [FOLDER] | --message OUTPUT.png\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varkel Encryption Windows Interface");
    varkel::shared::Dialogs dialogs;
    varkel::shared::Library library;
    varkel::user::LauncherContext context{library, dialogs};
    bool saved = false;
    if (message) saveFirstModal(QString::fromLocal8Bit(argv[2]), saved);
    varkel::user::Form1 window(context);
    if (!message) {
        window.resize(720, 560);
        if (argc == 3) window.setDirPath(argv[2]);
        window.show();
        QApplication::processEvents();
        saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
    }
    window.close();
    return saved ? 0 : 1;
}
