#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the event loop, so the
// program's quit path (preferences written, worker stopped) runs when the
// session ends it. The handler only writes one byte to a pipe; the quit itself
// happens on the main thread.
#include <QObject>

class QSocketNotifier;

class SignalQuit : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one instance may exist at a time.
    explicit SignalQuit(QObject* parent = nullptr);
    // Restores the handlers that were installed before.
    ~SignalQuit() override;

    // A write that cannot go through (a pipe whose reader has gone, a file at
    // the file-size limit of `ulimit -f`) fails with an error for the writer
    // to report (EPIPE, EFBIG) instead of ending the program: SIGPIPE and
    // SIGXFSZ are ignored. Called once at the start.
    static void ignoreWriteSignals();

    // The last signal that asked the program to quit (0: none yet).
    int lastSignal() const { return lastSignal_; }

signals:
    void quitRequested(int signal);

private:
    void onReadable();
    QSocketNotifier* notifier_ = nullptr;
    int lastSignal_ = 0;
};
