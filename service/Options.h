// SPDX-License-Identifier: GPL-3.0-or-later
// Settings of one service instance; every lifetime is in seconds so tests can shorten it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tl::service {

using Clock = std::function<std::int64_t()>; // seconds since the Unix epoch

// Defaults, each overridable with a flag of `serve`.
constexpr std::int64_t defaultSessionIdle = 15 * 60;
constexpr std::int64_t defaultChallengeLifetime = 5 * 60;
constexpr std::int64_t defaultRememberLifetime = 30 * 24 * 3600;
constexpr std::int64_t defaultGrantLifetime = 24 * 3600;
constexpr std::int64_t defaultRelayWait = 18;
constexpr std::int64_t defaultInvitationLifetime = 14 * 24 * 3600;
constexpr int defaultFailureLimit = 5;         // per account and client address
constexpr int defaultAccountFailureLimit = 50; // per account, from all addresses
constexpr int defaultSignInsAtOnce = 4;        // per account and client address
constexpr std::int64_t defaultFailureWindow = 15 * 60;
constexpr int defaultThreads = 64;
// Limits of the connections and of waiting relay pulls; no flag, tests change them here.
constexpr int defaultPullsPerAccount = 8;
constexpr int defaultWaitingPulls = 256;
constexpr std::int64_t defaultRequestTime = 10;
constexpr std::int64_t defaultKeepAlive = 5;
constexpr int defaultMaxConnections = 1024;
constexpr int defaultBacklog = 1024;

// When answers are compressed (gzip, at its fastest level, for clients that accept it): never, only to
// clients that are not on this machine, or always.
enum class Compression { never, remote, always };

struct Options {
    std::filesystem::path data;
    std::string host = "127.0.0.1";
    int port = 0;
    std::string cert; // HTTPS when both are given
    std::string key;
    std::int64_t sessionIdle = defaultSessionIdle;
    std::int64_t challengeLifetime = defaultChallengeLifetime;
    std::int64_t rememberLifetime = defaultRememberLifetime;
    std::int64_t grantLifetime = defaultGrantLifetime;
    std::int64_t relayWait = defaultRelayWait;
    std::int64_t invitationLifetime = defaultInvitationLifetime;
    int failureLimit = defaultFailureLimit;
    int accountFailureLimit = defaultAccountFailureLimit;
    int signInsAtOnce = defaultSignInsAtOnce;
    std::vector<std::string> trustedProxies; // addresses in their canonical form (canonicalAddress)
    std::int64_t failureWindow = defaultFailureWindow;
    bool storageConfigured = true;
    int threads = defaultThreads;                  // workers free for requests; waiting pulls do not take them
    int pullsPerAccount = defaultPullsPerAccount;  // relay pulls waiting at once, per account (429 past it)
    int waitingPulls = defaultWaitingPulls;        // and in all (503 past it)
    std::int64_t requestTime = defaultRequestTime; // to receive a request's head and body, from its first byte
    std::int64_t keepAlive = defaultKeepAlive;     // an idle connection stays open
    int maxConnections = defaultMaxConnections;    // open at once; more wait in the listen backlog
    int backlog = defaultBacklog;
    Compression compression = Compression::remote;
    Clock clock; // empty: the system clock
};

std::int64_t systemNow();

} // namespace tl::service
