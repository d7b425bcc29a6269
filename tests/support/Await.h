// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs a coroutine to its end inside a test, with a time bound.
//
// QCoro::waitFor on a task that throws never returns, so the task is awaited by a wrapping coroutine
// that catches its exception and hands it out here, where it is rethrown. When the limit passes first,
// the test fails (ADD_FAILURE) and TimedOut is thrown; the wrapping coroutine keeps its state alive on
// its own, so a late resumption touches nothing of the caller.

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tl::test {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds awaitLimit = 10s;

// Thrown by await() when the limit passed before the task ended.
struct TimedOut : std::runtime_error {
    TimedOut() : std::runtime_error("the awaited task did not end in time") {}
};

// What a task ended with, as far as it has: done once it ended, then either its value or the error it
// threw (a void task's value is true).
template <typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
};

namespace detail {

template <typename T>
struct AwaitState : Outcome<T> {
    QEventLoop *loop = nullptr;

    void finish() {
        this->done = true;
        if (loop)
            loop->quit();
    }
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish();
}

template <typename T>
void run(const std::shared_ptr<AwaitState<T>> &state, std::chrono::milliseconds limit) {
    if (!state->done) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(limit);
        state->loop = &loop;
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done) {
        ADD_FAILURE() << "the awaited task did not end within " << limit.count() << " ms";
        // Dropping the driver does not stop it: it may still resume later and then touches only its
        // shared state, and frees itself when it ends.
        throw TimedOut();
    }
    if (state->error)
        std::rethrow_exception(state->error);
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = awaitLimit) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto driver = detail::drive(std::move(task), state);
    detail::run(state, limit);
    return std::move(*state->value);
}

inline void await(QCoro::Task<void> task, std::chrono::milliseconds limit = awaitLimit) {
    auto state = std::make_shared<detail::AwaitState<void>>();
    auto driver = detail::drive(std::move(task), state);
    detail::run(state, limit);
}

// Turns the event loop until condition holds or the limit passes; returns whether it held.
inline bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit = awaitLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A started task whose outcome a test can look at while it runs.
template <typename T>
class Running {
public:
    explicit Running(QCoro::Task<T> task)
        : state(std::make_shared<detail::AwaitState<T>>()), driver(detail::drive(std::move(task), state)) {}
    // Turns the event loop until the task has ended or the limit passes; returns whether it ended.
    bool finish(std::chrono::milliseconds limit = awaitLimit) {
        return spinUntil([this] { return state->done; }, limit);
    }
    const Outcome<T> &outcome() const { return *state; }

private:
    std::shared_ptr<detail::AwaitState<T>> state;
    QCoro::Task<void> driver;
};

// Whether error holds an exception of type E; its text() goes to text when given.
template <typename E>
bool failsWith(const std::exception_ptr &error, QString *text = nullptr) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const E &failure) {
        if (text)
            *text = failure.text();
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace tl::test
