/*
 * The default Qt implementation of the Dialogs seams, plus the text conversions both programs use.
 * Information and fatal boxes take the application name as their title, while questions use the
 * caller's title. DialogPrompts turns a command's Windows-1252 strings into Qt text and passes
 * them through a Dialogs object, so a test that overrides the virtual members sees every prompt.
 * Printing draws plain lines top to bottom and starts a new page when the next line would pass the
 * page.
 */
#include "Dialogs.h"

#include "CodePage.h"
#include "VbError.h"

#include <QApplication>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>

namespace varkel::shared {
namespace {

QString caption() { return QApplication::applicationName(); }

}  // namespace

void Dialogs::message(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, caption(), text, QMessageBox::Ok);
}

bool Dialogs::askYesNo(QWidget* parent, const QString& text, const QString& title) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool Dialogs::askNoByDefault(QWidget* parent, const QString& text, const QString& title) {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

// Not virtual: it only picks between the two virtual questions, so an override of those also
// governs this call.
bool Dialogs::ask(QWidget* parent, const QString& text, const QString& title, Prompts::Default defaultButton) {
    return defaultButton == Prompts::Default::No ? askNoByDefault(parent, text, title) : askYesNo(parent, text, title);
}

void Dialogs::fatal(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, caption(), text, QMessageBox::Ok);
    // Reached only after the box is closed; ending here is what lets the declaration promise that
    // this never returns.
    std::exit(1);
}

void Dialogs::print(QWidget*, const QStringList& lines, int pointSize) {
    QPrinter printer(QPrinterInfo::defaultPrinter());
    QPainter painter;
    // A printer that cannot be opened surfaces as the device I/O run-time error, not as a silent
    // no-op.
    if (!painter.begin(&printer)) throw platform::VbError(platform::kDeviceIo, "no printer");
    QFont font = painter.font();
    font.setPointSize(pointSize);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    // The printable area in device pixels at the printer's resolution, the same units as the
    // font's line spacing.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // drawText places text by its baseline, so the first line starts one line height down to stay
    // on the page.
    int y = lineHeight;
    for (const QString& line : lines) {
        if (y > page.height()) {
            printer.newPage();
            y = lineHeight;
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    painter.end();
}

void DialogPrompts::tell(const std::string& text) { dialogs_.message(parent_, fromSystem(text)); }

bool DialogPrompts::ask(const std::string& question, const std::string& title, Default preferred) {
    return dialogs_.ask(parent_, fromSystem(question), fromSystem(title), preferred);
}

QString fromSystem(std::string_view text) {
    const std::string utf8 = platform::cp1252ToUtf8(text);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string toSystem(const QString& text) { return platform::utf8ToCp1252(text.toUtf8().toStdString()); }

// The fixed text comes from vbErrorText; the detail, when present, is in the system code page and
// goes through fromSystem, below a blank line.
QString runTimeErrorText(int number, const std::string& detail) {
    QString text =
        QStringLiteral("Run-time error '%1':\n\n%2").arg(number).arg(QString::fromUtf8(platform::vbErrorText(number)));
    if (!detail.empty()) text += QStringLiteral("\n\n") + fromSystem(detail);
    return text;
}

}  // namespace varkel::shared
