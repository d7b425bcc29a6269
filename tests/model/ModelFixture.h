// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A Model over the in-memory platform with a scripted HTTP session and a clock that moves only when
// told.

#include "support/Await.h"

#include "client/Client.h"
#include "model/Model.h"
#include "platform/MemoryHttp.h"
#include "platform/MemoryPlatform.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tl::test {

using namespace Qt::Literals::StringLiterals;

inline const QString deviceValue = QString(64, u'd');
inline const QString sessionValue = QString(184, u'5');

class ModelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto session = std::make_unique<MemoryHttp>();
        http = session.get();
        platform = std::make_unique<MemoryPlatform>(dir.path(), std::move(session));
        Client::setBase(QUrl(u"http://127.0.0.1:9/v1/"_s));
        Client::setNetwork(http);
        model = std::make_unique<Model>(*platform);
    }

    void TearDown() override {
        model.reset();
        // Lets cancelled coroutines resume and end before their session goes.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        Client::setNetwork(nullptr);
    }

    // Paths of the requests sent so far, below the base.
    QStringList paths() const {
        QStringList list;
        for (const HttpRequest &request : http->requests)
            list.append(request.url.path().mid(4));
        return list;
    }

    void respondJson(const char *json) { http->respond(200, QByteArray(json)); }

    static HttpResponse withCookies(QByteArray body, bool device = true, bool session = true) {
        HttpResponse response;
        response.status = 200;
        response.body = std::move(body);
        QStringList cookies;
        if (device)
            cookies.append(u"__Host-tess-device="_s + deviceValue + u"; Path=/; Secure; HttpOnly"_s);
        if (session)
            cookies.append(u"__Host-tess-session="_s + sessionValue + u"; Path=/; Secure; HttpOnly"_s);
        response.hasSetCookie = !cookies.isEmpty();
        response.setCookie = cookies.join(u", "_s).toUtf8();
        return response;
    }

    // Runs operation through Model::run and waits until it is no longer busy.
    void runToEnd(Model::Operation operation) {
        model->run(std::move(operation));
        ASSERT_TRUE(spinUntil([&] { return !model->busy(); })) << "the operation did not end";
    }

    void signedIn(const QString &token = u"token-1"_s) {
        model->session().setClient(Client{token});
        model->form().setEmail(u"ada@example.com"_s);
        model->session().setDeadline(later(platform->time.now(), 900));
    }

    LoginStore logins() const { return model->logins(); }

    QTemporaryDir dir;
    MemoryHttp *http = nullptr;
    std::unique_ptr<MemoryPlatform> platform;
    std::unique_ptr<Model> model;
};

} // namespace tl::test
