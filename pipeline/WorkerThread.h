#pragma once
// A thread of its own that runs the jobs posted to it, one at a time, in order:
// the directory monitor's looks and the deleter's deletions, each of which may
// wait on a slow or hung file system that must hold up nothing else.
//
// Its stop is bounded by a deadline: a thread still held up by a hung file
// system then is let go (detached), and ends by itself or with the process. So
// what a job uses must be kept alive by the job itself (a shared_ptr it
// captures), not by the owner of the WorkerThread.
//
// post(), waitIdle() and stop() are called from one thread (the owner's).
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class WorkerThread {
public:
    using Clock = std::chrono::steady_clock;
    // What becomes of the jobs still queued at the stop.
    enum class AtStop {
        DropQueued,    // only the one under way ends
        FinishQueued,  // every job posted is run first
    };

    explicit WorkerThread(AtStop atStop);
    // Stops with a deadline of kDefaultStopWait from now, unless stopped already.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    static constexpr std::chrono::milliseconds kDefaultStopWait{500};

    // The thread starts with the first job.
    void post(std::function<void()> job);
    // Waits until no job is queued or under way, up to `deadline`; false when one still is.
    bool waitIdle(Clock::time_point deadline);
    // No job is queued or under way.
    bool idle() const;
    // Stops the thread: true when it ended by `deadline` (and was joined), false
    // when it was let go. Later posts are dropped.
    bool stop(Clock::time_point deadline);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool stopped_ = false;
};
