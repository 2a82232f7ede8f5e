#include "SingleLauncher.h"

#include "Process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <thread>

namespace varkel::user {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A hand-over is a 4-byte length (big-endian) and the document's bytes; the answer one byte.
constexpr qint64 kLengthBytes = 4;
constexpr quint32 kLongestDocument = 64 * 1024;

QString runtimeFolder() {
    // Owner-only by the desktop's rule (Qt checks it); the temporary folder where there is none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString nameFor(const std::filesystem::path& workingFolder) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(workingFolder, ec);
    const std::string who = platform::userName() + '\n' + (ec ? workingFolder : canonical).string();
    const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(who), QCryptographicHash::Sha256);
    return "varkel-launcher-" + QString::fromLatin1(digest.toHex().left(32));
}

QByteArray message(const std::string& document) {
    QByteArray bytes(kLengthBytes, '\0');
    qToBigEndian(static_cast<quint32>(document.size()), bytes.data());
    return bytes + QByteArray::fromStdString(document);
}

int remainingMs(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 1));
}

}  // namespace

std::string launcherDoesNotAnswerMessage(const std::string& workingFolder, const std::string& document) {
    const std::string what = document.empty() ? "" : " and " + document + " has not been opened";
    return "A launcher is already running in the working folder " + workingFolder + ", but it did not answer" + what +
           ".  Please try again once it has finished what it is doing.";
}

SingleLauncher::SingleLauncher(const std::filesystem::path& workingFolder)
    : socketPath_(runtimeFolder() + '/' + nameFor(workingFolder)),
      lock_(std::make_unique<QLockFile>(socketPath_ + ".lock")) {
    // A launcher may run for days: only a lock whose process has gone is stale.
    lock_->setStaleLockTime(0);
}

SingleLauncher::~SingleLauncher() {
    server_.close();
    lock_->unlock();
}

SingleLauncher::Start SingleLauncher::start(const std::string& document, milliseconds patience) {
    const auto until = Clock::now() + patience;
    for (;;) {
        if (lock_->tryLock(0)) {
            listen();
            return Start::First;
        }
        // No lock can be made there (a runtime folder that cannot be written): this launcher
        // runs, as it would have alone, rather than wait for one that is not there.
        if (lock_->error() != QLockFile::LockFailedError) return Start::First;
        // The holder may be starting (its socket not made yet) or ending: ask again shortly.
        const auto answer = handOver(document, milliseconds(remainingMs(until)));
        if (answer == Answer::Shown || answer == Answer::Queued) return Start::HandedOver;
        if (Clock::now() >= until) return Start::NoAnswer;
        std::this_thread::sleep_for(milliseconds(100));
    }
}

std::optional<SingleLauncher::Answer> SingleLauncher::handOver(const std::string& document, milliseconds wait) const {
    const auto until = Clock::now() + wait;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(std::min(remainingMs(until), 1000))) return std::nullopt;
    socket.write(message(document));
    if (!socket.waitForBytesWritten(remainingMs(until))) return std::nullopt;
    while (socket.bytesAvailable() < 1)
        if (Clock::now() >= until || !socket.waitForReadyRead(remainingMs(until))) return std::nullopt;
    char answer = 0;
    socket.getChar(&answer);
    switch (answer) {
        case 'S':
            return Answer::Shown;
        case 'Q':
            return Answer::Queued;
        default:
            return Answer::Ending;
    }
}

void SingleLauncher::listen() {
    // A socket left by a launcher that was killed would refuse the name.
    QLocalServer::removeServer(socketPath_);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath_)) return;  // this launcher works on; a later start waits for it
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket, received] { serve(socket, received); });
        }
    });
}

void SingleLauncher::serve(QLocalSocket* socket, const std::shared_ptr<QByteArray>& received) {
    received->append(socket->readAll());
    if (received->size() < kLengthBytes) return;
    const quint32 length = qFromBigEndian<quint32>(received->constData());
    if (length > kLongestDocument) {  // not one of ours
        socket->abort();
        return;
    }
    if (received->size() < kLengthBytes + static_cast<qint64>(length)) return;
    const std::string document = received->mid(kLengthBytes, length).toStdString();
    received->clear();
    const Answer answer = receiver_ ? receiver_(document) : Answer::Ending;
    socket->putChar(static_cast<char>(answer));
    socket->flush();
    socket->disconnectFromServer();
}

}  // namespace varkel::user
