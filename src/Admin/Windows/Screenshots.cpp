// Draws each window of the console headless into PNG files, for the documentation:
//   VrkAdminScreenshots OUTPUT-FOLDER
// Run it in a console working folder (with network.dat and the help texts), with
// QT_QPA_PLATFORM=offscreen.
#include "ConvertWindow.h"
#include "DefineWindow.h"
#include "Dialogs.h"
#include "GenerateWindow.h"
#include "HelpWindow.h"
#include "MainWindow.h"
#include "PathWindow.h"
#include "SelectWindow.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>

#include <cstdio>

namespace {

// Messages are written to standard error instead of waiting for a click.
class PrintedDialogs : public varkel::shared::Dialogs {
public:
    // Only message is overridden; every other Dialogs call keeps the base behaviour.
    void message(QWidget*, const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Shows the window and runs pending events so it is laid out and painted before grab() renders it
// to a pixmap saved as folder/name.png; the outcome goes to standard error and the window is
// hidden again, so each shot holds one window.
bool save(QWidget& window, const QString& folder, const char* name) {
    window.show();
    QApplication::processEvents();
    const QString file = QDir(folder).filePath(QString(name) + ".png");
    const bool saved = window.grab().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
    window.hide();
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // A usage error exits with 2, apart from the 1 that reports a failed save.
    if (argc != 2) {
        std::fprintf(stderr, "usage: VrkAdminScreenshots OUTPUT-FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates the folder and any missing parents; the result is not checked, so a folder that
    // cannot be made shows up as failed saves.
    QDir().mkpath(out);
    using namespace varkel::admin;
    PrintedDialogs dialogs;
    varkel::shared::Library library;
    Pickers pickers;
    // The real Library and Pickers, with dialogs that print instead of waiting.
    ConsoleContext context{library, dialogs, pickers, {}};

    // Joined with &=, so one failed save fails the run while the remaining windows are still
    // drawn.
    bool ok = true;
    {
        MainWindow main(context);
        ok &= save(main, out, "frmMain");
        GenerateWindow gen(context, &main);
        // Sample entries are typed into the forms so the shots show filled fields.
        gen.findChild<QLineEdit*>("Text1")->setText("5");
        ok &= save(gen, out, "frmGen");
        // One start folder, derived from the network path, serves both the folder and the file
        // picker.
        const std::string start = pickerStartFolder(context.NetworkPath);
        PathWindow path("Select Folder for Network Path", start, &main);
        ok &= save(path, out, "frmPath");
        DefineWindow define(context, &main);
        define.findChild<QLineEdit*>("Text1")->setText("C:\\usr\\bin\\mousepad");
        define.findChild<QLineEdit*>("Text15")->setText("Editor");
        define.findChild<QLineEdit*>("Text2")->setText("C:\\usr\\bin\\xterm -e nano");
        define.findChild<QLineEdit*>("Text16")->setText("Console");
        ok &= save(define, out, "frmDefine");
        SelectWindow select(Pickers::FileRole::Lock, start, &main);
        ok &= save(select, out, "frmSelect");
        HelpWindow help(context, "howto.txt", &main);
        // Form_Load is called by hand to fill the help window before the grab.
        help.Form_Load();
        ok &= save(help, out, "frmHelp");
        ConvertWindow convert(context, &main);
        // The second entry is selected only when the list holds more than one.
        if (auto* newKeys = convert.findChild<QListWidget*>("List1"); newKeys->count() > 1) newKeys->setCurrentRow(1);
        ok &= save(convert, out, "frmConvert");
        AboutWindow about(&main);
        ok &= save(about, out, "frmAbout");
        main.close();  // shuts the library down
    }
    // Exits with 0 only when every PNG was written.
    return ok ? 0 : 1;
}
