// SPDX-License-Identifier: GPL-3.0-or-later
// The threads that run handlers. A handler that waits on something other than work (a relay pull waiting
// for its sender) steps aside: another thread joins the pool meanwhile, so waits never use up its workers.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tl::service {

class Workers {
public:
    explicit Workers(int count);
    ~Workers();
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;

    void submit(std::function<void()> job);
    // Lets the running jobs finish, drops the queued ones and joins every thread.
    void stop();

    // Held by a job while it waits: the pool keeps `count` threads free for other jobs meanwhile. Does
    // nothing on a thread that is not a pool's.
    class Waiting {
    public:
        Waiting();
        ~Waiting();
        Waiting(const Waiting &) = delete;
        Waiting &operator=(const Waiting &) = delete;

    private:
        Workers *pool_;
    };

private:
    void run();
    void spawn(); // needs mutex_

    const int count_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    int waiting_ = 0; // threads inside a Waiting
    bool stopping_ = false;
};

} // namespace tl::service
