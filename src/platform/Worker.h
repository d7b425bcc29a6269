// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Work that may take longer than a frame, done on a thread of the global pool while the main thread goes
// on turning its event loop; the awaiting coroutine resumes on the main thread with the result, or with
// the exception the work raised.
//
//     const QList<Asset> stored = co_await onWorker([vault] { return vault.history(); });
//     cancel.check();
//
// The work must touch nothing that the main thread changes meanwhile: it gets its inputs by value.

#include "platform/Heap.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace tl {

template <typename Work>
auto onWorker(Work work) -> QFuture<std::invoke_result_t<Work &>> {
    using Result = std::invoke_result_t<Work &>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Frees what garbage holds on a thread of the pool and then gives the freed pages back to the system:
// for the leftovers of a large decode (its parse tree), so that freeing them is not on the way of the
// answer the decode hands over.
template <typename Garbage>
void discardOnWorker(Garbage garbage) {
    QThreadPool::globalInstance()->start([garbage = std::move(garbage)]() mutable {
        { [[maybe_unused]] const Garbage gone = std::move(garbage); }
        giveBackFreedMemory();
    });
}

} // namespace tl
