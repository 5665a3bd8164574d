/*
 * Runs posted jobs on a thread of its own, in order, through a State that the owner and the thread
 * share by shared_ptr, so a thread let go at the stop still has it. post() queues a job and starts
 * the thread with the first one. run() takes the jobs one at a time and signals idle when the
 * queue runs out. stop() sets stopping and, under DropQueued, clears the queue. It then waits up
 * to the deadline for finished before joining or detaching the thread.
 */
#include "pipeline/WorkerThread.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct WorkerThread::State {
    std::mutex m;
    std::condition_variable wake;  // a job came, or the thread is to stop
    std::condition_variable idle;  // the jobs ran out, or the thread ended
    std::deque<std::function<void()>> jobs;
    bool running = false;  // a job is under way
    bool stopping = false;
    bool finished = false;
    AtStop atStop = AtStop::DropQueued;

    bool isIdle() const { return jobs.empty() && !running; }

    static void run(const std::shared_ptr<State>& state) {
        State& s = *state;
        std::unique_lock<std::mutex> lock(s.m);
        for (;;) {
            // Wakes for a job or for the stop; the predicate also covers spurious wakeups.
            s.wake.wait(lock, [&s] { return s.stopping || !s.jobs.empty(); });
            // Under FinishQueued the loop goes on until the queue is empty; under DropQueued it
            // ends at once.
            if (s.stopping && (s.atStop == AtStop::DropQueued || s.jobs.empty())) break;
            std::function<void()> job = std::move(s.jobs.front());
            s.jobs.pop_front();
            s.running = true;
            // The lock is let go while the job runs, so post(), idle() and waitIdle() do not wait
            // on a slow job.
            lock.unlock();
            job();
            job = nullptr;  // what it captured goes on this thread, before it counts as done
            lock.lock();
            s.running = false;
            if (s.jobs.empty()) s.idle.notify_all();
        }
        // Whatever is still queued is dropped before finished is set and the waiters are woken.
        s.jobs.clear();
        s.finished = true;
        s.idle.notify_all();
    }
};

WorkerThread::WorkerThread(AtStop atStop) : state_(std::make_shared<State>()) { state_->atStop = atStop; }

WorkerThread::~WorkerThread() {
    if (!stopped_) stop(Clock::now() + kDefaultStopWait);
}

void WorkerThread::post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> lock(state_->m);
        if (state_->stopping) return;
        state_->jobs.push_back(std::move(job));
        // The thread starts with the first job, once that job is already queued.
        if (!thread_.joinable()) thread_ = std::thread(&State::run, state_);
    }
    state_->wake.notify_one();
}

bool WorkerThread::waitIdle(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(state_->m);
    // A finished thread also ends the wait, so waiting after the stop does not run on to the
    // deadline.
    return state_->idle.wait_until(lock, deadline, [this] { return state_->isIdle() || state_->finished; });
}

bool WorkerThread::idle() const {
    const std::lock_guard<std::mutex> lock(state_->m);
    return state_->isIdle();
}

bool WorkerThread::stop(Clock::time_point deadline) {
    stopped_ = true;
    bool ended = true;
    {
        std::unique_lock<std::mutex> lock(state_->m);
        state_->stopping = true;
        if (state_->atStop == AtStop::DropQueued) state_->jobs.clear();
        state_->wake.notify_all();
        if (thread_.joinable())
            ended = state_->idle.wait_until(lock, deadline, [this] { return state_->finished; });
    }
    // Nothing was ever posted, so no thread was started and there is nothing to wait for.
    if (!thread_.joinable()) return true;
    if (ended)
        thread_.join();
    else
        thread_.detach();  // held up by a hung file system: it ends by itself, or with the process
    return ended;
}
