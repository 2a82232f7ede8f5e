// The launcher program once Qt has taken its own options: the document its command line names,
// one launcher per working folder, and the window.
#pragma once

#include "EditingWatch.h"
#include "LauncherContext.h"

#include <QStringList>

#include <optional>

namespace varkel::user {

// Runs the launcher in the current folder with `arguments` (none, or one document) and returns
// the program's exit status: 0 when it ran or handed its document to the launcher running
// there, 2 for a bad argument, 1 when that launcher did not answer.
int runLauncher(const QStringList& arguments, LauncherContext& context, const std::optional<WaitTimes>& times = {});

}  // namespace varkel::user
