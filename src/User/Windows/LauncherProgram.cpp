#include "LauncherProgram.h"

#include "Dialogs.h"
#include "DocumentArgument.h"
#include "Form1.h"
#include "SingleLauncher.h"
#include "TerminationSignal.h"
#include "WinPath.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <filesystem>
#include <string>

namespace varkel::user {
using shared::fromSystem;

namespace {

// How long a start waits for the launcher running in its working folder to take its document:
// that launcher answers from its window's events, which a long encryption holds up.
constexpr std::chrono::seconds kHandOverPatience{20};

}  // namespace

int runLauncher(const QStringList& arguments, LauncherContext& context, const std::optional<WaitTimes>& times) {
    if (arguments.size() > 1) {
        context.dialogs.message(nullptr, fromSystem(oneDocumentAtATimeMessage(arguments.size())));
        return 2;
    }
    std::string document;
    if (arguments.size() == 1) {
        const DocumentArgument named = documentArgument(QFile::encodeName(arguments.front()).toStdString());
        if (!named.problem.empty()) {
            context.dialogs.message(nullptr, fromSystem(named.problem));
            return 2;
        }
        document = named.path;
    }
    SingleLauncher single(std::filesystem::current_path());
    switch (single.start(document, kHandOverPatience)) {
        case SingleLauncher::Start::HandedOver:
            return 0;
        case SingleLauncher::Start::NoAnswer:
            context.dialogs.message(nullptr,
                                    fromSystem(launcherDoesNotAnswerMessage(platform::currentFolder(), document)));
            return 1;
        case SingleLauncher::Start::First:
            break;
    }
    // From here on a request to end (log-out, kill) waits for the window, which closes in order.
    platform::terminationSignalDescriptor();
    Form1 window(context);
    if (times) window.setWaitTimes(*times);
    window.endOnTerminationSignals();
    single.setReceiver([&window](const std::string& handed) { return window.handOver(handed); });
    window.show();
    // After the start-up's own first events, as a pick in the lists would come.
    if (!document.empty()) QTimer::singleShot(0, &window, [&window, document] { window.openDocument(document); });
    return QApplication::exec();
}

}  // namespace varkel::user
