// Everything the launcher's windows work with, made once in main and handed to them: the cipher
// library and the dialogs, and (for tests) what sees each step a cycle records or reaches.
#pragma once

#include "CycleRecord.h"
#include "Dialogs.h"
#include "Library.h"

#include <functional>
#include <string_view>

namespace varkel::user {

struct LauncherContext {
    shared::Library& library;
    shared::Dialogs& dialogs;
    std::function<void(CycleStep)> recorded = {};
    std::function<void(std::string_view)> reached = {};
};

}  // namespace varkel::user
