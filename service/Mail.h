// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the service sends a message to an address. With an SMTP relay (serve --smtp) the message is
// queued in the store, within the caller's write step, and a mailer delivers it, retrying with a growing
// wait until it is delivered, refused for good or too old; without one it is written to the outbox folder
// of the data folder, the development default.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Options.h"

namespace tl::service {

struct Call;
class Link;
class Store;

struct Message {
    std::string to; // a checked address (plausibleEmail)
    std::string subject;
    std::string text;         // the plain text
    std::string html;         // the short HTML alternative
    std::int64_t expires = 0; // no use delivering it after this; 0: the mailer's own limit
};

// Within a write step.
void sendMessage(Call &call, const Message &message);
// For a command apart from the running service: the message queued for the relay within the transaction on
// db, for as long as keep; the running service's mailer delivers it.
void queueMessage(Link &db, const Message &message, std::int64_t keep, std::int64_t now);

// The queue as the administrator sees it.
struct QueuedMail {
    std::string to;
    std::string subject;
    std::int64_t created = 0;
    int attempts = 0;
    std::int64_t nextTry = 0;
    std::string lastError;
    bool failed = false; // given up
};
std::vector<QueuedMail> mailQueue(Store &store);

// The message as it goes out over SMTP (headers and a multipart/alternative body, CRLF lines).
std::string composeMail(const SmtpSettings &smtp, const Message &message, std::int64_t now);

// What one delivery attempt gave: nothing when delivered, otherwise the reason and whether trying again
// may help.
struct DeliveryError {
    std::string text;
    bool permanent = false;
};
std::optional<DeliveryError> deliverMail(const SmtpSettings &smtp, const Message &message, std::int64_t now);

// Delivers what is due from the queue on a thread of its own, until stopped.
class Mailer {
public:
    Mailer(Store &store, const Options &options);
    ~Mailer();
    Mailer(const Mailer &) = delete;
    Mailer &operator=(const Mailer &) = delete;

    void wake();
    void stop();

private:
    void run();
    // Delivers one due message; false when none was due.
    bool deliverOne();

    Store &store_;
    const Options &options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace tl::service
