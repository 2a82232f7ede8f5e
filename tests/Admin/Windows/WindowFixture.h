// The console's windows on a scratch working folder with drive N: mapped: a context made of
// dialogs that record (and answer) what the windows show, the recording library, and pickers
// that hand back the answers a test gives them instead of showing a picker window.
#pragma once

#include "ConsoleContext.h"
#include "ConsoleFixture.h"
#include "Dialogs.h"
#include "Pickers.h"

#include <QApplication>
#include <QListWidget>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varkel::admin::test {

struct FatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The list entry an item stands for (the Locked Files list shows each lock's holder beside it).
inline QString entryOf(const QListWidgetItem* item) {
    const QVariant entry = item->data(Qt::UserRole);
    return entry.isValid() ? entry.toString() : item->text();
}

class RecordingDialogs : public shared::Dialogs {
public:
    void message(QWidget*, const QString& text) override { messages.push_back(text); }
    bool askYesNo(QWidget*, const QString& text, const QString& title) override {
        return answer(text, title, shared::Prompts::Default::Yes);
    }
    bool askNoByDefault(QWidget*, const QString& text, const QString& title) override {
        return answer(text, title, shared::Prompts::Default::No);
    }
    [[noreturn]] void fatal(QWidget*, const QString& text) override { throw FatalError(text.toStdString()); }
    void print(QWidget*, const QStringList& lines, int pointSize) override { printed.push_back({lines, pointSize}); }

    QStringList messages;
    QStringList questions;
    std::vector<shared::Prompts::Default> defaults;  // of each question: the answer Return gives
    std::deque<bool> answers;
    std::vector<std::pair<QStringList, int>> printed;

private:
    bool answer(const QString& text, const QString& title, shared::Prompts::Default preferred) {
        questions.push_back(title + ": " + text);
        defaults.push_back(preferred);
        if (answers.empty()) throw std::logic_error("unexpected question: " + text.toStdString());
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
};

// Hands back the next answer it was given, and notes what it was asked for.
class ScriptedPickers : public Pickers {
public:
    std::string folder(QWidget*, const std::string& caption, const std::string& start) override {
        folderCaptions.push_back(caption);
        starts.push_back(start);
        return next(folders);
    }
    std::string file(QWidget*, FileRole role, const std::string& start) override {
        fileRoles.push_back(role);
        starts.push_back(start);
        return next(files);
    }

    std::deque<std::string> folders;  // "" stands for Cancel or the close box
    std::deque<std::string> files;
    std::vector<std::string> folderCaptions;
    std::vector<FileRole> fileRoles;
    std::vector<std::string> starts;  // the folder each picker was to open on

private:
    static std::string next(std::deque<std::string>& answers) {
        if (answers.empty()) {
            ADD_FAILURE() << "a picker was opened that the test did not expect";
            return {};
        }
        std::string answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
};

class WindowFixture : public ConsoleFixture {
protected:
    // Runs `drive` on the modal window that the next command opens, once it is the active
    // modal window (under load it may not be yet when the event loop first runs).
    static void whenModal(std::function<void(QWidget*)> drive, int attempts = 500) {
        QTimer::singleShot(attempts == 500 ? 0 : 10, [drive = std::move(drive), attempts]() mutable {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                if (attempts > 0) {
                    whenModal(std::move(drive), attempts - 1);
                } else {
                    ADD_FAILURE() << "no modal window";
                }
                return;
            }
            drive(modal);
            if (modal->isVisible()) {
                ADD_FAILURE() << "modal window left open";
                modal->close();
            }
        });
    }

    RecordingDialogs dialogs;
    ScriptedPickers pickers;
    ConsoleContext context{library, dialogs, pickers, {}};
};

}  // namespace varkel::admin::test
