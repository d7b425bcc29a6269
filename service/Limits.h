// SPDX-License-Identifier: GPL-3.0-or-later
// Limits on attempts at something guarded by a secret (a password, an authenticator code, a form's link),
// counted in the store so that every instance of the service counts the same. An attempt is counted per
// scope (what is tried, such as "sign-in"), subject (whom it concerns, such as the e-mail address) and the
// client's address:
// - only completed failures count. From options.failureLimit failures of one subject from one address within
//   options.failureWindow, that address waits 1, 2, 4 … up to maxFailureDelay seconds after each further one;
// - once the subject's failures from all addresses reach options.accountFailureLimit, every address that has
//   failed for it waits after each of its failures, from the first; an address that has not failed never
//   waits because others did, so the subject's owner is slowed, never locked out;
// - at most options.signInsAtOnce attempts of one subject from one address are under way at once.
#pragma once

#include <cstdint>
#include <string>

#include "Api.h"

namespace tl::service {

constexpr std::int64_t maxFailureDelay = 60;
// An attempt under way that was never settled (its process ended) stops counting after this long.
constexpr std::int64_t attemptStaleAfter = 120;
constexpr const char *tooManyFailures = "Too many failed attempts. Wait before retrying.";
constexpr const char *tooManyAtOnce = "Too many sign-ins at once. Try again in a moment.";
constexpr const char *signInScope = "sign-in";

struct Tried {
    std::string scope;
    std::string subject;
    std::string address; // the client's, as Call::client() gives it
};

// The attempt for the call's client.
Tried tried(const Call &call, const std::string &scope, const std::string &subject);

// Each within a write step. requireAllowed refuses with 429 (and the seconds to wait) while the address must
// wait; recordFailure counts a completed failure; forgetFailures clears the address's failures after a
// success (other addresses keep theirs).
void requireAllowed(Call &call, const Tried &what);
void recordFailure(Call &call, const Tried &what);
void forgetFailures(Call &call, const Tried &what);

// An attempt whose check runs outside the write steps (the slow password hash): admitted within a write step,
// counted as under way until settled within another one; released by itself when left unsettled.
class Attempt {
public:
    Attempt(Call &call, Tried what);
    ~Attempt();
    Attempt(const Attempt &) = delete;
    Attempt &operator=(const Attempt &) = delete;

    // A failure is counted; a success only ends the attempt (forgetFailures is for the whole success).
    void settle(bool succeeded);

private:
    void release();

    Call &call_;
    Tried what_;
    std::string id_;
    bool settled_ = false;
};

} // namespace tl::service
