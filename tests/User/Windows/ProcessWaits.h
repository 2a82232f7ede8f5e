// Waiting for the launcher processes that a test starts: for one to end, and for what it does.
#pragma once

#include "Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>

namespace varkel::user::test {

using varkel::test::waitForExit;

// Whether `done` came true within 60 s.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace varkel::user::test
