// After Finished Editing, the application's other window still shows the document, and a save
// there writes the working copy anew, in plaintext. For as long as it runs, the launcher watches
// the working folder for the copies of such cycles and takes each save back (takeLateSave).
#pragma once

#include "CycleRecord.h"
#include "EditingWatch.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace varkel::user {

class LateSaves {
public:
    using Clock = std::chrono::steady_clock;
    enum class Due {
        Settled,  // a copy that has not changed for the settling time
        Present,  // any copy that is there (the launcher ends, or needs the name for a cycle)
    };

    // Watches the copy of a cycle that ended on Finished Editing; `written` is that cycle's
    // record as it ended. It takes the place of a watch on a copy of the same name.
    void watch(const CycleRecord& written);
    // The copy `copy` belongs to a new cycle now: whatever appears under that name is not a
    // save of an earlier cycle's document.
    void forget(const std::string& copy);
    bool empty() const { return watched_.empty(); }

    // Hands `take` each watched copy that is due and that no process holds open (a save still
    // being written). A copy that `take` left in place (a failure it has reported) is not
    // tried again; one it took back is watched for the next save.
    void takeDue(Due due, std::chrono::milliseconds settle, const std::function<void(CycleRecord&)>& take);

private:
    struct Watched {
        CycleRecord written;
        FileStamp seen;
        Clock::time_point changed;
    };
    std::vector<Watched> watched_;
};

}  // namespace varkel::user
