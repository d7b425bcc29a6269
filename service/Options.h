// SPDX-License-Identifier: GPL-3.0-or-later
// Settings of one service instance; every lifetime is in seconds so tests can shorten it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Log.h"

namespace tl::service {

using Clock = std::function<std::int64_t()>; // seconds since the Unix epoch

// Defaults, each overridable with a flag of `serve`.
constexpr std::int64_t defaultSessionIdle = 15 * 60;
constexpr std::int64_t defaultChallengeLifetime = 5 * 60;
constexpr std::int64_t defaultRememberLifetime = 30 * 24 * 3600;
constexpr std::int64_t defaultGrantLifetime = 24 * 3600;
constexpr std::int64_t defaultRelayWait = 18;
constexpr std::int64_t defaultInvitationLifetime = 14 * 24 * 3600;
constexpr std::int64_t defaultRegistrationLifetime = 48 * 3600;
constexpr std::int64_t defaultResetLifetime = 30 * 60;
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

constexpr std::int64_t defaultMailRetry = 30;           // the first wait after a failed delivery; it doubles
constexpr std::int64_t maxMailRetry = 3600;             // up to this
constexpr std::int64_t defaultMailKeep = 3 * 24 * 3600; // then the message is given up

// An SMTP relay for mail; without a host, messages go to the outbox folder.
struct SmtpSettings {
    std::string host;
    int port = 0;
    bool plain = false; // no STARTTLS: for a relay on this machine only
    std::string user;   // from --smtp-credentials; never logged
    std::string password;
    std::string from;
    std::string ca; // a CA file to trust instead of the system's
    std::int64_t retry = defaultMailRetry;
    std::int64_t keep = defaultMailKeep;
    bool enabled() const { return !host.empty(); }
};

// When answers are compressed (gzip, at its fastest level, for clients that accept it): never, only to
// clients that are not on this machine, or always.
enum class Compression { never, remote, always };

struct Options {
    std::filesystem::path data; // the SQLite database (unless `database`) and the outbox
    std::string database;       // a PostgreSQL connection URI; several instances may share its database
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
    std::int64_t registrationLifetime = defaultRegistrationLifetime; // a mailed registration link works
    std::int64_t resetLifetime = defaultResetLifetime;               // a mailed password reset link works
    // The account page's address as people reach it, written into mailed links; empty: this instance's own
    // listening address.
    std::string accountPage;
    std::vector<std::string> openRegistration; // mail domains whose addresses may ask for a registration link
    int failureLimit = defaultFailureLimit;
    int accountFailureLimit = defaultAccountFailureLimit;
    int signInsAtOnce = defaultSignInsAtOnce;
    std::vector<std::string> trustedProxies; // addresses in their canonical form (canonicalAddress)
    std::int64_t failureWindow = defaultFailureWindow;
    bool storageConfigured = true;
    int threads = defaultThreads;                  // workers free for requests, and PostgreSQL connections
    int pullsPerAccount = defaultPullsPerAccount;  // relay pulls waiting at once, per account (429 past it)
    int waitingPulls = defaultWaitingPulls;        // and in all (503 past it)
    std::int64_t requestTime = defaultRequestTime; // to receive a request's head and body, from its first byte
    std::int64_t keepAlive = defaultKeepAlive;     // an idle connection stays open (--keep-alive)
    int maxConnections = defaultMaxConnections;    // open at once; more wait in the listen backlog
    int backlog = defaultBacklog;
    Compression compression = Compression::remote;
    LogFormat logFormat = LogFormat::none; // the command line's default is json
    SmtpSettings smtp;
    std::filesystem::path secretsKey; // the key file of the authenticator secrets; empty: beside the database
    Clock clock;                      // empty: the system clock
};

std::int64_t systemNow();

} // namespace tl::service
