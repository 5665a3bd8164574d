// The worker thread the monitor and the deleter share: its stop keeps a
// deadline, a job held up past it is let go with what it uses, and the jobs
// still queued are run first or dropped, as asked.
#include <QTest>
#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <memory>

#include "pipeline/WorkerThread.h"

namespace {

TEST(WorkerThread, StopsByItsDeadlineAndLetsAHungJobGo) {
    for (const auto atStop : {WorkerThread::AtStop::FinishQueued, WorkerThread::AtStop::DropQueued}) {
        const bool finish = atStop == WorkerThread::AtStop::FinishQueued;
        SCOPED_TRACE(finish ? "queued jobs finished" : "queued jobs dropped");
        auto ran = std::make_shared<std::atomic<int>>(0);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::promise<void> hung;
        {
            WorkerThread worker(atStop);
            worker.post([ran] { ++*ran; });
            worker.post([ran, released, &hung] {
                hung.set_value();
                released.wait();  // a hung file system
                ++*ran;
            });
            worker.post([ran] { ++*ran; });
            hung.get_future().wait();
            EXPECT_FALSE(worker.idle());
            EXPECT_FALSE(worker.stop(WorkerThread::Clock::now()));  // let go at once
            worker.post([ran] { ++*ran; });                        // dropped: stopped
        }
        release.set_value();
        // The jobs, and what they hold, end on the thread that was let go.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran.use_count() == 1; }, 30000));
        EXPECT_EQ(ran->load(), finish ? 3 : 2);
    }
}

}  // namespace
