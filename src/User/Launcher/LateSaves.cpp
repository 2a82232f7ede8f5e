/*
 * Keeps the working copies of cycles that ended on Finished Editing, each with the stamp last seen
 * and when it last changed. watch adds a copy in place of any of the same name, and forget drops
 * one. takeDue polls every watched copy and hands `take` each one that exists, is held by no
 * process and has settled (or at once for Present).
 */
#include "LateSaves.h"

#include "Process.h"

#include <algorithm>
#include <cctype>

namespace varkel::user {
namespace {

// Names in the working folder match without regard to letter case.
bool sameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

void LateSaves::watch(const CycleRecord& written) {
    forget(written.copy);
    watched_.push_back(Watched{written, stampOf(written.copy), Clock::now()});
}

void LateSaves::forget(const std::string& copy) {
    std::erase_if(watched_, [&](const Watched& w) { return sameName(w.written.copy, copy); });
}

void LateSaves::takeDue(Due due, std::chrono::milliseconds settle, const std::function<void(CycleRecord&)>& take) {
    const Clock::time_point now = Clock::now();
    for (auto it = watched_.begin(); it != watched_.end();) {
        // A new stamp restarts the settling time, so a save still being written is not handed on
        // mid-way.
        if (const FileStamp stamp = stampOf(it->written.copy); stamp != it->seen) {
            it->seen = stamp;
            it->changed = now;
        }
        const bool ready = it->seen.exists && (due == Due::Present || now - it->changed >= settle) &&
                           platform::processesHoldingFile(it->written.copy).empty();
        if (!ready) {
            ++it;
            continue;
        }
        take(it->written);
        // A copy still there after `take` is one it could not take back, so it is dropped; one
        // that is gone stays watched for the next save.
        if (stampOf(it->written.copy).exists) {
            it = watched_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace varkel::user
