/*
 * Turns SIGTERM, SIGINT and SIGHUP into a quit of the event loop: the handler writes the signal
 * number as one byte into one end of a socket pair, and a notifier on the other end, on the thread
 * that owns this object, reads it, emits quitRequested and quits. The socket pair and the saved
 * earlier handlers are file-wide, which is why one instance at a time is allowed; the destructor
 * puts the earlier handlers back before closing the sockets.
 */
#include "core/SignalQuit.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gFds[2] = {-1, -1};
struct sigaction gOldTerm, gOldInt, gOldHup;

extern "C" void onSignal(int sig) {
    // The write can change errno under the code the signal interrupted, so it is put back.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(gFds[0], &b, 1);
    errno = saved;
}
}  // namespace

void SignalQuit::ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

SignalQuit::SignalQuit(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gFds) != 0) return;
    ::fcntl(gFds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(gFds[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(gFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalQuit::onReadable);

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &gOldTerm);
    ::sigaction(SIGINT, &sa, &gOldInt);
    ::sigaction(SIGHUP, &sa, &gOldHup);
}

SignalQuit::~SignalQuit() {
    // Nothing to undo when the socket pair was never made, or was already closed.
    if (gFds[0] < 0) return;
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGHUP, &gOldHup, nullptr);
    delete notifier_;
    ::close(gFds[0]);
    ::close(gFds[1]);
    gFds[0] = gFds[1] = -1;
}

void SignalQuit::onReadable() {
    unsigned char b = 0;
    while (::read(gFds[1], &b, 1) == 1) lastSignal_ = b;
    emit quitRequested(lastSignal_);
    QCoreApplication::quit();
}
