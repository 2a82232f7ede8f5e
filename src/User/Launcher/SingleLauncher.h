// One launcher per working folder: its scratch files, cycle record and working copies belong
// to one process. The first start in a folder holds a lock and listens on a local socket, both
// in the user's runtime folder under a name made from the user and the working folder; a later
// start hands its document (or, without one, just a knock) to it and ends. A lock left by a
// killed launcher names a process that has gone, and is taken over with its socket.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varkel::user {

// Said by a start whose document the launcher running in the working folder did not take.
std::string launcherDoesNotAnswerMessage(const std::string& workingFolder, const std::string& document);

class SingleLauncher {
public:
    // What the running launcher did with what it was handed.
    enum class Answer : char {
        Shown = 'S',   // shown now (an empty document: the window came forward)
        Queued = 'Q',  // shown once the document in work is closed
        Ending = 'E',  // the launcher is ending and takes nothing
    };
    // Called in the running launcher, on its window's thread, for each hand-over; must not
    // block (the starting launcher waits for the answer).
    using Receiver = std::function<Answer(const std::string& document)>;

    enum class Start {
        First,       // this process is the working folder's launcher
        HandedOver,  // the running launcher took the document
        NoAnswer,    // a launcher runs there but did not take it within the patience given
    };

    explicit SingleLauncher(const std::filesystem::path& workingFolder);
    ~SingleLauncher();
    SingleLauncher(const SingleLauncher&) = delete;
    SingleLauncher& operator=(const SingleLauncher&) = delete;

    // Becomes the launcher of the working folder, or hands `document` (Windows-style; empty
    // when none was named) to the one that runs there.
    Start start(const std::string& document, std::chrono::milliseconds patience);
    // Where hand-overs go once the event loop runs.
    void setReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

    const QString& socketPath() const { return socketPath_; }

private:
    std::optional<Answer> handOver(const std::string& document, std::chrono::milliseconds wait) const;
    void listen();
    void serve(QLocalSocket* socket, const std::shared_ptr<QByteArray>& received);

    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
    Receiver receiver_;
};

}  // namespace varkel::user
