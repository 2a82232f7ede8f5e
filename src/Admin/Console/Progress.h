// How a long command of the console shows that it works: the hourglass, a progress line and a
// count of documents, each optional; and, while a Working lives, the hourglass on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace varkel::admin {

struct Progress {
    std::function<void(bool)> busy;                // the hourglass on or off
    std::function<void(const std::string&)> line;  // the progress line; empty text hides it
    std::function<void(size_t, size_t)> count;     // documents done, of how many
};

class Working {
public:
    explicit Working(const Progress& progress) : progress_(progress) {
        if (progress_.busy) progress_.busy(true);
    }
    ~Working() {
        if (progress_.busy) progress_.busy(false);
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
    void line(const std::string& text) const {
        if (progress_.line) progress_.line(text);
    }
    void count(size_t done, size_t total) const {
        if (progress_.count) progress_.count(done, total);
    }

private:
    const Progress& progress_;
};

}  // namespace varkel::admin
