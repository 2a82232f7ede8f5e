// What the benchmark programs share: a stopwatch, and dialogs that print instead of asking.
#pragma once

#include "Dialogs.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>

namespace varkel::bench {

// Wall-clock seconds `work` takes.
inline double seconds(const std::function<void()>& work) {
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Messages go to standard error; every question is answered No (and said); a fatal error ends
// the program with status 3.
class PrintedDialogs : public shared::Dialogs {
public:
    void message(QWidget*, const QString& text) override { std::cerr << "message: " << text.toStdString() << "\n"; }
    bool askYesNo(QWidget*, const QString& text, const QString&) override { return answerNo(text); }
    bool askNoByDefault(QWidget*, const QString& text, const QString&) override { return answerNo(text); }
    [[noreturn]] void fatal(QWidget*, const QString& text) override {
        std::cerr << "fatal: " << text.toStdString() << "\n";
        std::exit(3);
    }

private:
    static bool answerNo(const QString& text) {
        std::cerr << "question answered No: " << text.toStdString() << "\n";
        return false;
    }
};

}  // namespace varkel::bench
