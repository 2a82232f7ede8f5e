// Everything the console's windows work with, made once in main and handed to each window: the
// cipher library, the dialogs, the pickers, and the network folder of the last start-up load.
#pragma once

#include "Dialogs.h"
#include "Library.h"
#include "NetworkFolder.h"
#include "Pickers.h"

namespace varkel::admin {

struct ConsoleContext {
    shared::Library& library;
    shared::Dialogs& dialogs;
    Pickers& pickers;
    // None known: the files of the network folder are those of the working folder.
    shared::NetworkFolder NetworkPath;
};

}  // namespace varkel::admin
