#include "EditingWait.h"

#include "Process.h"

#include <optional>
#include <thread>

namespace varkel::user {
namespace {

using Clock = std::chrono::steady_clock;

// The application buttons are disabled for as long as this lives.
class Waiting {
public:
    explicit Waiting(CycleHost& host) : host_(host) { host_.waiting(true); }
    ~Waiting() { host_.waiting(false); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    CycleHost& host_;
};

}  // namespace

// Waits until the editing has ended (EditingWatch.h). A program that ended at once and left no
// sign of editing handed the copy to another window: then the user says when editing is done.
// Open files are looked for only once the program's tree has ended, so that a long session
// costs next to nothing.
WaitEnd waitUntilEditingEnds(EditingWatch& watch, int32_t pid, const EditedCopy& copy, const WaitTimes& times,
                             CycleHost& host, const std::function<void()>& alive) {
    const Waiting waiting(host);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastBeat = start;
    Clock::time_point lastActivity = start;
    std::optional<Clock::time_point> treeEnded;
    FileStamp seen = copy.opened;
    Clock::time_point lastChange = start;  // of the copy
    bool signSeen = false;
    bool lockFileSeen = false;
    Clock::time_point lockFileLastSeen = start;
    bool handedOff = false;
    bool windowShown = false;
    WaitEnd end = WaitEnd::EndRequested;
    while (!host.endRequested()) {
        host.keepPainting();
        std::this_thread::sleep_for(times.poll);
        const Clock::time_point now = Clock::now();
        if (now - lastBeat >= times.heartbeat) {
            lastBeat = now;
            alive();
        }
        if (const FileStamp stamp = stampOf(copy.copy); stamp != seen) {
            seen = stamp;
            signSeen = true;
            lastActivity = now;
            lastChange = now;
        }
        if (host.Inst(pid) || watch.programRuns()) {
            lastActivity = now;
            // A program that keeps running once the document is closed (a start window of its
            // own left open): its lock file for the copy, seen and then gone, ends the editing
            // once the copy has settled and no process holds it.
            if (!lockFilesBeside(copy.copy).empty()) {
                lockFileSeen = signSeen = true;
                lockFileLastSeen = now;
                continue;
            }
            if (!lockFileSeen) continue;
            if (now - lockFileLastSeen < times.settle || now - lastChange < times.settle) continue;
            if (!platform::processesHoldingFile(copy.copy).empty()) continue;
            end = WaitEnd::Ended;
            break;
        }
        if (!treeEnded) treeEnded = now;
        if (handedOff) {
            if (!windowShown) {
                if (now - start < times.finishedEditingDelay) continue;
                host.showFinishedEditing(handOffMessage(copy.name));
                windowShown = true;
                continue;
            }
            if (!host.finishedEditingPressed()) continue;
            if (const auto who = stillOpenIn(copy.copy)) {
                host.AddToList(stillOpenMessage(copy.name, *who));
                host.showFinishedEditing(stillOpenMessage(copy.name, *who));
                continue;
            }
            end = WaitEnd::FinishedEditing;
            break;
        }
        if (openSigns(copy.copy).open()) {
            signSeen = true;
            lastActivity = now;
            continue;
        }
        if (now - lastActivity < times.settle) continue;
        if (!signSeen && *treeEnded - start < times.handOff) {
            handedOff = true;
            host.AddToList(handOffMessage(copy.name));
            continue;
        }
        end = WaitEnd::Ended;
        break;
    }
    if (windowShown) host.closeFinishedEditing();
    return end;
}

std::string handOffMessage(const std::string& name) {
    return name +
           " is open in another window of the application. Save your changes and close it there first, then press "
           "Finished Editing.";
}

std::string stillOpenMessage(const std::string& name, const std::string& who) {
    return name + " is still open in " + who + ". Save it, close it there, then press Finished Editing.";
}

}  // namespace varkel::user
