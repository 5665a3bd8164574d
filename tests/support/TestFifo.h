#pragma once
// A FIFO for tests of code that must never wait on one. Should the code under
// test block on it all the same, a watchdog opens and closes the FIFO's other
// end after a few seconds, again and again, so that the test fails instead of
// hanging: a blocked open returns, a blocked read meets the end of the data.
#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestFifo {
public:
    explicit TestFifo(const QString& path, std::chrono::milliseconds patience = std::chrono::seconds(5))
        : path_(QFile::encodeName(path)) {
        std::signal(SIGPIPE, SIG_IGN);  // a rescued writer gets EPIPE, not a signal
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        watchdog_ = std::thread([this, patience] {
            std::unique_lock<std::mutex> lock(mu_);
            if (cv_.wait_for(lock, patience, [this] { return stop_; })) return;
            rescued_ = true;
            while (!stop_) {
                const int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK);
                cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; });
                if (fd >= 0) ::close(fd);
                cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
            }
        });
    }
    ~TestFifo() {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        watchdog_.join();
        ::unlink(path_.constData());
    }
    TestFifo(const TestFifo&) = delete;
    TestFifo& operator=(const TestFifo&) = delete;

    bool made() const { return made_; }
    // True once the watchdog had to step in: the code under test waited on the FIFO.
    bool rescued() const { return rescued_; }

private:
    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> rescued_{false};
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread watchdog_;
};
