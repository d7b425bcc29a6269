// SPDX-License-Identifier: GPL-3.0-or-later
// An in-process service on a free loopback port with a movable clock, and a small client for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <httplib.h>

#include "Json.h"
#include "Options.h"
#include "Service.h"
#include "TestKeys.h"
#include "TestStore.h"

namespace tl::service::test {

struct Reply {
    int status = 0;
    Json body;
    std::vector<std::string> cookies; // Set-Cookie fields
    std::string retryAfter;           // the Retry-After field, when there is one
};

struct User {
    std::string email;
    std::string password;
    std::string secret; // TOTP, base32
    std::string token;
};

struct Team {
    std::string project;
    User owner;
    User member;
    std::string ownerPerson;
    std::string memberPerson;
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts the service with changed settings; the data folder stays.
    void restart(const std::function<void(Options &)> &change);
    virtual void configure(Options &) {}

    Reply post(const std::string &path, const Json &body, const std::string &token = {},
               const std::map<std::string, std::string> &headers = {});
    Reply postRaw(const std::string &path, const std::string &body, const std::string &token = {});
    // On a connection of its own from another loopback address (any of 127.0.0.0/8).
    Reply postFrom(const std::string &address, const std::string &path, const Json &body,
                   const std::map<std::string, std::string> &headers = {});

    std::int64_t now() const {
        const std::int64_t frozen = frozen_.load();
        return (frozen != 0 ? frozen : systemNow()) + offset_.load();
    }
    void advance(std::int64_t seconds) { offset_ += seconds; }
    // From here on the service's clock moves only by advance(): a test that counts whole seconds does
    // not see the real clock tick between two requests on a loaded machine.
    void freeze() { frozen_ = systemNow(); }

    User addUser(const std::string &email, bool authenticator = true, bool admin = false);
    // A fresh code for the next time step, so no code is ever used twice.
    std::string freshCode(const User &user);
    std::string challenge(const User &user);
    Reply verify(const User &user, const std::string &ticket, bool remember);
    User signIn(User user);
    std::string createProject(const User &owner, const std::string &mode, const std::string &name = "Team project");
    // Invites and joins; returns the invitation key that was used.
    std::string join(const User &owner, const User &member, const std::string &project);
    Team team(const std::string &mode);
    Json status(const User &user, const std::string &project);
    std::string keyFor(const std::string &email);

    std::string data() const { return dir_.path().toStdString(); }
    // The store of the service under test, for the administration commands.
    Location where() const { return Location(data(), options_.database); }

    QTemporaryDir dir_;
    std::unique_ptr<TestStore> store_;
    std::atomic<std::int64_t> offset_{0};
    std::atomic<std::int64_t> frozen_{0};
    Options options_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<httplib::Client> http_;
};

Json object(std::initializer_list<std::pair<const char *, Json>> members);
// Matches the cookie field for the name, capturing the value.
std::string cookieValue(const std::vector<std::string> &cookies, const std::string &name);

} // namespace tl::service::test
