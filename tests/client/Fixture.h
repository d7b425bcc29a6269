// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A scripted service on a loopback port behind the real HTTP session, set as the client's base and
// network for one test.

#include "client/Client.h"
#include "platform/Http.h"
#include "support/Await.h"
#include "support/ScriptedServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace tl::test {

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Client::setBase(server.base());
        Client::setNetwork(http.get());
    }
    void TearDown() override { Client::setNetwork(nullptr); }

    // The text of the failure the task ends with; fails the test when it succeeds.
    template <typename T>
    QString failure(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const Failure &failure) {
            return failure.text();
        }
        ADD_FAILURE() << "the call succeeded";
        return {};
    }

    ScriptedServer server;
    std::unique_ptr<HttpSession> http = makeSystemHttp();
};

inline json::Object bodyOf(const ReceivedRequest &request) { return json::parseObject(request.body); }

} // namespace tl::test

// Readable failures for Qt strings.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QByteArray &bytes, std::ostream *out) { *out << '"' << bytes.toStdString() << '"'; }
