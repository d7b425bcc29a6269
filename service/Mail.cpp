// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mail.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include <curl/curl.h>

#include "Api.h"
#include "Crypto.h"
#include "Log.h"
#include "Outbox.h"
#include "Store.h"

namespace tl::service {
namespace {

// Queues messages in the store and delivers them over SMTP from a background thread. sendMessage
// adds a row inside the caller's transaction and wakes the Mailer, whose thread drains the queue
// through deliverOne. Each delivery takes two transactions with the network in between: the first
// claims a row, deliverMail then talks to the relay, and the second deletes the row, schedules a
// retry or marks it failed. The database holds the whole queue, so messages survive a restart and
// several mailers can work on it. In memory the Mailer shares just two flags between threads, both
// under its mutex.
constexpr std::size_t mailIdBytes = 16;
// The longest encoded line MIME allows, not counting its CRLF.
constexpr std::size_t base64LineChars = 76;
// These two are long because curl_easy_setopt takes variable arguments and reads these options as
// long.
constexpr long connectSeconds = 10;
// Bounds the whole transfer, connecting included. claimSeconds is derived from it, so a claim
// outlasts the attempt it covers.
constexpr long deliverySeconds = 60;
// Polling is needed besides wake(): retries come due by time alone, and another process can queue
// a message without reaching this Mailer.
constexpr auto pollInterval = std::chrono::seconds(1);
// Another instance (or this one) that claimed a message and died: the claim lapses after this long.
constexpr std::int64_t claimSeconds = 2 * deliverySeconds;
// Bounds the shift in deliverOne, which would be undefined once the count reached the width of the
// type.
constexpr int maxDoublings = 20;
constexpr long permanentFrom = 500; // SMTP replies 5xx: the relay refuses for good
constexpr const char *senderName = "Tessaloom";

std::string base64Lines(const std::string &bytes) {
    const std::string encoded = toBase64(bytes);
    std::string out;
    // 100 encoded characters become a line of 76 and one of 24. The last line gets its CRLF too,
    // so the boundary that follows starts on a line of its own.
    for (std::size_t at = 0; at < encoded.size(); at += base64LineChars)
        out += encoded.substr(at, base64LineChars) + "\r\n";
    return out;
}

// A header value in RFC 2047's encoded words, so that no byte of it can end the header or start another.
std::string encodedWords(const std::string &text) {
    // Short pieces, whole UTF-8 characters each, keep every encoded word within its 75 characters.
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // 45 bytes encode to 60 characters without padding; with the 10 of the prefix and the 2 of
        // the suffix, a word has 72.
        std::size_t end = std::min(at + 45, text.size());
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        // Every word after the first starts on a folded line, a CRLF and a space. Readers drop the
        // white space between adjacent encoded words, so the pieces join up without a gap.
        out += (out.empty() ? "" : "\r\n ") + std::string("=?UTF-8?B?") + toBase64(text.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

std::string mailDate(std::int64_t now) {
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm parts{};
    gmtime_r(&t, &parts);
    char buffer[64];
    // The day and month names follow the process's time locale; mail headers need the English ones
    // that the "C" locale gives.
    std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &parts);
    return buffer;
}

// Supplies the right-hand side of the Message-ID, which needs some domain even when the sender has
// no '@'.
std::string domainOf(const std::string &address) {
    const auto at = address.find('@');
    return at == std::string::npos ? std::string("localhost") : address.substr(at + 1);
}

// The source libcurl reads from. It refers to the bytes without owning them, so the string must
// outlive the transfer; at counts what has been handed over already.
struct Upload {
    const std::string &bytes;
    std::size_t at = 0;
};

// libcurl calls this until it returns 0, which marks the end of the message. 100 bytes read
// through a 64-byte buffer go out as 64, then 36, then 0.
size_t readUpload(char *buffer, size_t size, size_t count, void *user) {
    auto *upload = static_cast<Upload *>(user);
    const std::size_t n = std::min(size * count, upload->bytes.size() - upload->at);
    std::copy_n(upload->bytes.data() + upload->at, n, buffer);
    upload->at += n;
    return n;
}

// A write transaction, run again when it loses a race with another instance's mailer.
template <typename Work>
void writeStep(Store &store, const Work &work) {
    store.transact(Access::write, work);
}

} // namespace

void queueMessage(Link &db, const Message &message, std::int64_t keepFor, std::int64_t now) {
    const std::int64_t keep = now + keepFor;
    // The earlier of the two limits wins. With now 1000 and keepFor 500, an expiry of 1200 stays,
    // while 2000 or 0 becomes 1500.
    const std::int64_t expires = message.expires > 0 ? std::min(message.expires, keep) : keep;
    // next_try starts at now, so the message is due as soon as the caller's transaction commits.
    execute(db,
            "INSERT INTO mail_queue (id, recipient, subject, text_body, html_body, expires, created, attempts, "
            "next_try, last_error, failed) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, '', 0)",
            randomHex(mailIdBytes), message.to, message.subject, message.text, message.html, expires, now, now);
}

void sendMessage(Call &call, const Message &message) {
    if (!call.options().smtp.enabled()) {
        // A file is not part of the database transaction, hence the separate undo step. It
        // captures the path by value because it can run after this function has returned.
        const std::filesystem::path letter = writeLetter(call.backend.store.outbox(), message);
        // Taken back when the step is undone, so that no message holds a key that was never stored.
        call.undone([letter] {
            std::error_code ignored;
            std::filesystem::remove(letter, ignored);
        });
        return;
    }
    queueMessage(call.db(), message, call.options().smtp.keep, call.now());
    // The caller's transaction may still be open when the thread wakes and finds nothing; a later
    // poll then picks the message up.
    if (call.backend.mailer)
        call.backend.mailer->wake();
}

std::vector<QueuedMail> mailQueue(Store &store) {
    std::vector<QueuedMail> queue;
    store.transact(Access::read, [&](Link &db) {
        // Emptied inside the step, so that running it again does not list messages twice.
        queue.clear();
        auto row = query(db, "SELECT recipient, subject, created, attempts, next_try, last_error, failed FROM "
                             "mail_queue ORDER BY created, id");
        // The columns are read in the order of QueuedMail's members, which are filled by position;
        // a change to one needs the same change in the other.
        while (row.executeStep())
            queue.push_back({row.getColumn(0).getString(), row.getColumn(1).getString(), row.getColumn(2).getInt64(),
                             row.getColumn(3).getInt(), row.getColumn(4).getInt64(), row.getColumn(5).getString(),
                             row.getColumn(6).getInt() != 0});
    });
    return queue;
}

std::string composeMail(const SmtpSettings &smtp, const Message &message, std::int64_t now) {
    // The boundary cannot turn up in a part, since base64 text has no '_' in it.
    const std::string boundary = "=_" + randomHex(mailIdBytes);
    // The addresses go into the headers as given, so they must have been checked before; the
    // subject is encoded here. The plain text comes before the HTML because multipart/alternative
    // lists its versions in rising order of preference.
    return "From: " + std::string(senderName) + " <" + smtp.from + ">\r\n" + "To: <" + message.to + ">\r\n" +
           "Subject: " + encodedWords(message.subject) + "\r\n" + "Date: " + mailDate(now) + "\r\n" + "Message-ID: <" +
           randomHex(mailIdBytes) + "@" + domainOf(smtp.from) + ">\r\n" + "MIME-Version: 1.0\r\n" +
           "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n" + "--" + boundary + "\r\n" +
           "Content-Type: text/plain; charset=utf-8\r\n" + "Content-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(message.text) + "--" + boundary + "\r\n" + "Content-Type: text/html; charset=utf-8\r\n" +
           "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(message.html) + "--" + boundary + "--\r\n";
}

std::optional<DeliveryError> deliverMail(const SmtpSettings &smtp, const Message &message, std::int64_t now) {
    CURL *curl = curl_easy_init();
    // Not permanent, so the message stays queued and is tried again.
    if (!curl)
        return DeliveryError{"The mail library could not start.", false};
    const std::string bytes = composeMail(smtp, message, now);
    Upload upload{bytes};
    // A colon in the host means an IPv6 address, which needs brackets to keep its colons apart
    // from the one before the port.
    const std::string url = "smtp://" + (smtp.host.find(':') != std::string::npos ? "[" + smtp.host + "]" : smtp.host) +
                            ":" + std::to_string(smtp.port);
    const std::string from = "<" + smtp.from + ">";
    const std::string to = "<" + message.to + ">";
    curl_slist *recipients = curl_slist_append(nullptr, to.c_str());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // CURLUSESSL_ALL makes the transfer fail if the relay offers no TLS, rather than carry on in
    // clear text.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, smtp.plain ? CURLUSESSL_NONE : CURLUSESSL_ALL);
    if (!smtp.ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, smtp.ca.c_str());
    if (!smtp.user.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl keeps just the pointer to this list, and likewise to upload, so both must stay alive
    // until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, deliverySeconds);
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    // Stays 0 when the relay never answered, for instance when the connection failed. Such errors
    // count as temporary, as does a 451; a 550 is permanent.
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (result == CURLE_OK)
        return std::nullopt;
    // The library's own text names the step and the relay's reply code; it never holds the message or
    // the credentials.
    std::string text = error[0] != '\0' ? error : curl_easy_strerror(result);
    if (reply > 0)
        text += " (reply " + std::to_string(reply) + ")";
    return DeliveryError{text, reply >= permanentFrom};
}

// The thread starts in the constructor's body, once every member exists. The store and the options
// are kept by reference and must outlive the Mailer.
Mailer::Mailer(Store &store, const Options &options) : store_(store), options_(options) {
    thread_ = std::thread([this] { run(); });
}

Mailer::~Mailer() { stop(); }

void Mailer::wake() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The flag remembers a wake that arrives while the thread is busy delivering, when a
    // notification alone would be lost.
    woken_ = true;
    wake_.notify_one();
}

void Mailer::stop() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    // Joined after the lock is released, since the thread needs the mutex to see stopping_. A
    // delivery under way is finished first. The joinable test lets the destructor call stop()
    // again after an explicit stop.
    if (thread_.joinable())
        thread_.join();
}

void Mailer::run() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, pollInterval, [this] { return stopping_ || woken_; });
            if (stopping_)
                return;
            // Cleared before the queue is read, so a wake during delivery causes another round.
            woken_ = false;
        }
        // An exception leaving the thread would end the process. A store error is logged instead,
        // and the loop tries again after the next wait.
        try {
            while (deliverOne()) {
                std::lock_guard<std::mutex> guard(mutex_);
                if (stopping_)
                    return;
            }
        } catch (const std::exception &problem) {
            logEvent(options_.logFormat, "mail queue unavailable", {{"error", problem.what()}});
        }
    }
}

bool Mailer::deliverOne() {
    const std::int64_t now = options_.clock ? options_.clock() : systemNow();
    std::optional<std::pair<std::string, Message>> due;
    int attempts = 0;
    // Claimed by moving its next try past the delivery time, so no other mailer takes it meanwhile.
    writeStep(store_, [&](Link &db) {
        auto old = query(db, "SELECT id FROM mail_queue WHERE failed = 0 AND expires <= ?", now);
        // The ids are collected and the query is reset first, so that no open cursor runs over the
        // table while it is updated.
        std::vector<std::string> expired;
        while (old.executeStep())
            expired.push_back(old.getColumn(0).getString());
        old.reset();
        for (const std::string &id : expired) {
            // The row stays so that the administrator can see it, without its text. An error from
            // an earlier attempt is kept as more telling than the lapse of time.
            execute(db,
                    "UPDATE mail_queue SET failed = 1, text_body = '', html_body = '', last_error = "
                    "CASE WHEN last_error = '' THEN 'Not delivered in time.' ELSE last_error END WHERE id = ?",
                    id);
            logEvent(options_.logFormat, "mail given up", {{"mail", cutId(id)}});
        }
        auto row = query(db,
                         "SELECT id, attempts, recipient, subject, text_body, html_body, expires FROM mail_queue "
                         "WHERE failed = 0 AND next_try <= ? ORDER BY next_try, id LIMIT 1",
                         now);
        if (!row.executeStep())
            return;
        const std::string id = row.getColumn(0).getString();
        // Counted when the message is claimed, so an attempt cut short by a crash counts as well.
        attempts = row.getColumn(1).getInt() + 1;
        due.emplace(id,
                    Message{row.getColumn(2).getString(), row.getColumn(3).getString(), row.getColumn(4).getString(),
                            row.getColumn(5).getString(), row.getColumn(6).getInt64()});
        row.reset();
        execute(db, "UPDATE mail_queue SET next_try = ?, attempts = ? WHERE id = ?", now + claimSeconds, attempts, id);
    });
    if (!due)
        return false;
    const auto &[id, message] = *due;
    // Runs outside any transaction, so a slow relay does not hold a database lock for up to a
    // minute.
    const std::optional<DeliveryError> problem = deliverMail(options_.smtp, message, now);
    writeStep(store_, [&](Link &db) {
        if (!problem) {
            execute(db, "DELETE FROM mail_queue WHERE id = ?", id);
            return;
        }
        const int doublings = std::min(attempts - 1, maxDoublings);
        // With a retry of 60 seconds, attempts 1, 2 and 4 wait 60, 120 and 480 seconds, up to
        // maxMailRetry. The wait is added to the time read at the start of this call.
        const std::int64_t wait = std::min<std::int64_t>(options_.smtp.retry << doublings, maxMailRetry);
        if (problem->permanent)
            execute(db, "UPDATE mail_queue SET failed = 1, text_body = '', html_body = '', last_error = ? WHERE id = ?",
                    problem->text, id);
        else
            execute(db, "UPDATE mail_queue SET next_try = ?, last_error = ? WHERE id = ?", now + wait, problem->text,
                    id);
    });
    if (problem)
        logEvent(options_.logFormat, problem->permanent ? "mail refused" : "mail failed",
                 {{"mail", cutId(id)}, {"attempt", std::to_string(attempts)}, {"error", problem->text}});
    // True after a failed attempt as well, so that run() goes on to the next due message.
    return true;
}

} // namespace tl::service
