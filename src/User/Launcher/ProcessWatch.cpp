/*
 * Tells whether a started process still runs: "WinNT" opens a handle and asks it, "Win9x" asks by
 * id, and any other family reports it ended.
 */
#include "ProcessWatch.h"

namespace varkel::user {

platform::ProcessHandle ProcFromProcID(int32_t idProc) { return platform::ProcessHandle(idProc); }

bool Inst(const std::string& osFamily, int32_t pid) {
    if (osFamily == "WinNT") {
        const platform::ProcessHandle handle = ProcFromProcID(pid);
        // A handle that could not be opened counts as an ended process.
        return handle && handle.running();
    }
    if (osFamily == "Win9x") return platform::processRunning(pid);
    return false;
}

}  // namespace varkel::user
