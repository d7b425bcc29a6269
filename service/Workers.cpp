// SPDX-License-Identifier: GPL-3.0-or-later
#include "Workers.h"

namespace tl::service {
namespace {

// Runs submitted jobs on a pool of threads, started in the order they came. Each worker notes its
// pool in currentPool, so a Waiting made inside a job can report that its thread may block, and
// the pool adds a thread if too few remain. mutex_ guards the queue, the thread list and the
// waiting count.
thread_local Workers *currentPool = nullptr;

} // namespace

Workers::Workers(int count) : count_(count < 1 ? 1 : count) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (int i = 0; i < count_; ++i)
        spawn();
}

Workers::~Workers() { stop(); }

// The caller must hold mutex_, as threads_ changes here.
void Workers::spawn() {
    threads_.emplace_back([this] {
        currentPool = this;
        run();
    });
}

void Workers::submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (stopping_)
            return;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void Workers::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(mutex_);
            ready_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so a job can submit more; an exception leaving a job would end the
        // process.
        job();
    }
}

void Workers::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        jobs_.clear();
        // Taken out so that the joins need no lock, which ending workers still have to take.
        // Running jobs are waited for, so a job must not call stop() itself.
        threads.swap(threads_);
    }
    ready_.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

// Threads that joined for a wait stay in the pool afterwards: their number is bounded by the most waits at
// once, and a later wait finds them ready.
Workers::Waiting::Waiting() : pool_(currentPool) {
    if (!pool_)
        return;
    std::lock_guard<std::mutex> guard(pool_->mutex_);
    ++pool_->waiting_;
    // With count_ 2 and two threads, a first wait leaves 2 - 1 = 1 and adds a third; a later
    // single wait finds 3 - 1 = 2 and adds none.
    if (!pool_->stopping_ && static_cast<int>(pool_->threads_.size()) - pool_->waiting_ < pool_->count_)
        pool_->spawn();
}

Workers::Waiting::~Waiting() {
    if (!pool_)
        return;
    std::lock_guard<std::mutex> guard(pool_->mutex_);
    --pool_->waiting_;
}

} // namespace tl::service
