#pragma once

// Runs a coroutine to its end inside the event loop, failing instead of hanging after a time bound.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

namespace tl::test {

inline constexpr std::chrono::milliseconds awaitBound{5000};

template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, Outcome<T> *outcome) {
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Spins the event loop until done() is true or the bound passes; returns done().
template <typename Condition> bool spinUntil(Condition done, std::chrono::milliseconds bound = awaitBound) {
    QDeadlineTimer deadline(bound);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// A started task whose outcome a test can look at while it runs.
template <typename T> class Running {
public:
    explicit Running(QCoro::Task<T> task) : runner(capture(std::move(task), &result)) {}
    bool finish(std::chrono::milliseconds bound = awaitBound) {
        return spinUntil([this] { return result.done; }, bound);
    }
    const Outcome<T> &outcome() const { return result; }

private:
    Outcome<T> result;
    QCoro::Task<void> runner;
};

// The text of a failure, and a check of its type.
template <typename E> bool failsWith(const std::exception_ptr &error, QString *text = nullptr) {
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
