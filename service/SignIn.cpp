// SPDX-License-Identifier: GPL-3.0-or-later
// Sign-in, remembered devices, session resume and the session's own calls.
#include <httplib.h>

#include "Api.h"
#include "Crypto.h"
#include "Limits.h"
#include "Secrets.h"

namespace tl::service {
namespace {

// Browsers accept a `__Host-` name only on a Secure cookie with Path=/ and no Domain, so this
// prefix and cookieAttributes have to be changed together.
constexpr const char *deviceCookie = "__Host-tess-device";
constexpr const char *sessionCookie = "__Host-tess-session";
constexpr const char *cookieAttributes = "; Path=/; Secure; HttpOnly; SameSite=Strict; Max-Age=";
constexpr const char *resumeHeader = "X-Tess-Resume";
// These lengths count random bytes before hex encoding, so 32 bytes become 64 characters. The
// isHex checks below are given the same constant that randomHex was, which keeps issuing and
// checking in step.
constexpr std::size_t tokenBytes = 32;
constexpr std::size_t ticketBytes = 32;
constexpr std::size_t deviceBytes = 32; // 64 hex characters
constexpr std::size_t resumeBytes = 92; // 184 hex characters
constexpr std::int64_t secondsPerDay = 24 * 3600;
constexpr std::int64_t secondsPerMinute = 60;

std::string setCookie(const char *name, const std::string &value, std::int64_t maxAge) {
    return std::string(name) + "=" + value + cookieAttributes + std::to_string(maxAge);
}

std::int64_t rememberDays(const Call &call) {
    return std::max<std::int64_t>(1, (call.options().rememberLifetime + secondsPerDay - 1) / secondsPerDay);
}

// Starts a bearer session and answers the fields every granted challenge carries.
Json grant(Call &call, const Account &account, bool remembered, const std::string &resume) {
    // Whoever signs in from here owns the account; failures from other addresses stay counted.
    forgetFailures(call, tried(call, signInScope, account.email));
    const std::string token = randomHex(tokenBytes);
    const std::int64_t idle = call.options().sessionIdle;
    execute(call.db(), "DELETE FROM sessions WHERE expires <= ?", call.now());
    if (resume.empty())
        execute(call.db(), "INSERT INTO sessions (hash, account, idle, expires, resume) VALUES (?, ?, ?, ?, NULL)",
                sha256Hex(token), account.id, idle, call.now() + idle);
    else
        execute(call.db(), "INSERT INTO sessions (hash, account, idle, expires, resume) VALUES (?, ?, ?, ?, ?)",
                sha256Hex(token), account.id, idle, call.now() + idle, resume);
    Json answer = Json::object();
    answer.set("token", token);
    // Whole minutes, rounded down: the client must never count on more than the service keeps.
    answer.set("idle", std::max<std::int64_t>(1, idle / secondsPerMinute));
    answer.set("admin", account.admin);
    answer.set("remembered", remembered);
    answer.set("days", rememberDays(call));
    return answer;
}

// A fresh remembered-session cookie for a remembered device; one per device, so older ones end.
std::string rememberSession(Call &call, const Account &account, const std::string &deviceHash, std::int64_t expires) {
    const std::string value = randomHex(resumeBytes);
    const std::string hash = sha256Hex(value);
    execute(call.db(), "DELETE FROM resumes WHERE device = ?", deviceHash);
    execute(call.db(), "INSERT INTO resumes (hash, device, account, expires) VALUES (?, ?, ?, ?)", hash, deviceHash,
            account.id, expires);
    call.cookies.push_back(setCookie(sessionCookie, value, expires - call.now()));
    return hash;
}

// What an accounts row says about a sign-in. The password member is the stored value that
// checkPassword compares with, not the text the user typed; ready is the totp_ready column.
struct Login {
    Account account;
    std::string password;
    bool ready = false;
};

std::optional<Login> findAccount(Call &call, const std::string &email) {
    auto row = query(call.db(), "SELECT id, email, admin, password, totp_ready FROM accounts WHERE email = ?", email);
    if (!row.executeStep())
        return std::nullopt;
    return Login{{row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getInt() != 0},
                 row.getColumn(3).getString(),
                 row.getColumn(4).getInt() != 0};
}

// The account's remembered device named by the request's cookie, with its expiry.
std::optional<std::pair<std::string, std::int64_t>> rememberedDevice(Call &call, std::int64_t account) {
    const auto value = call.cookie(deviceCookie);
    if (!value || !isHex(*value, deviceBytes))
        return std::nullopt;
    const std::string hash = sha256Hex(*value);
    auto row = query(call.db(), "SELECT expires FROM devices WHERE hash = ? AND account = ?", hash, account);
    if (!row.executeStep() || row.getColumn(0).getInt64() <= call.now())
        return std::nullopt;
    return std::make_pair(hash, row.getColumn(0).getInt64());
}

Json login(Call &call) {
    const std::string email = normalEmail(call.text("email"));
    const std::string &password = call.text("password");
    std::optional<Login> found;
    std::optional<Attempt> attempt;
    call.step(Access::write, [&] {
        attempt.emplace(call, tried(call, signInScope, email));
        found = findAccount(call, email);
    });
    // The slow hash runs outside any step, so other requests go on meanwhile.
    const std::optional<bool> checked = call.backend.checkPassword(found ? &found->password : nullptr, password);
    if (!checked)
        throw ApiError(status::unavailable, tooManyAtOnce, 1);
    const bool matches = *checked;
    Json answer = Json::object();
    call.step(Access::write, [&] {
        answer = Json::object();
        attempt->settle(matches);
        if (!matches)
            throw ApiError(status::unauthorized, "Wrong email or password.");
        if (const auto device = rememberedDevice(call, found->account.id)) {
            const std::string resume = rememberSession(call, found->account, device->first, device->second);
            answer = grant(call, found->account, true, resume);
            return;
        }
        if (!found->ready) {
            answer.set("qr", otpauthSetupUri(found->account.email));
        } else {
            const std::string ticket = randomHex(ticketBytes);
            execute(call.db(), "DELETE FROM challenges WHERE expires <= ?", call.now());
            execute(call.db(), "INSERT INTO challenges (hash, account, expires) VALUES (?, ?, ?)", sha256Hex(ticket),
                    found->account.id, call.now() + call.options().challengeLifetime);
            answer.set("challenge", ticket);
        }
        answer.set("days", rememberDays(call));
    });
    return answer;
}

Json verify(Call &call) {
    const std::string email = normalEmail(call.text("email"));
    const std::string &ticket = call.text("ticket");
    const std::string &code = call.text("code");
    const bool remember = call.flag("remember");
    const Tried attempt = tried(call, signInScope, email);
    requireAllowed(call, attempt);
    if (!isHex(ticket, ticketBytes))
        throw ApiError(status::forbidden, "The sign-in has expired. Sign in again.");
    const std::string ticketHash = sha256Hex(ticket);
    auto row = query(call.db(),
                     "SELECT a.id, a.email, a.admin, a.totp, a.last_step, c.expires FROM challenges c "
                     "JOIN accounts a ON a.id = c.account WHERE c.hash = ?",
                     ticketHash);
    if (!row.executeStep() || row.getColumn(1).getString() != email || row.getColumn(5).getInt64() <= call.now())
        throw ApiError(status::forbidden, "The sign-in has expired. Sign in again.");
    const Account account{row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getInt() != 0};
    const auto secret = call.backend.store.secrets().open(row.getColumn(3).getString(), totpBinding(account.id));
    const std::int64_t lastStep = row.getColumn(4).getInt64();
    row.reset();
    if (!secret)
        throw std::runtime_error("An authenticator secret does not open with the secrets key.");
    const auto step = totpMatch(*secret, code, call.now());
    // Each code counts once: only a step later than the last accepted one passes.
    if (!step || *step <= lastStep) {
        recordFailure(call, attempt);
        throw ApiError(status::unauthorized, "Wrong or used authenticator code.");
    }
    execute(call.db(), "UPDATE accounts SET last_step = ? WHERE id = ?", *step, account.id);
    execute(call.db(), "DELETE FROM challenges WHERE hash = ?", ticketHash);
    std::string resume;
    if (remember) {
        const std::string device = randomHex(deviceBytes);
        const std::string deviceHash = sha256Hex(device);
        const std::int64_t expires = call.now() + call.options().rememberLifetime;
        execute(call.db(), "DELETE FROM devices WHERE expires <= ?", call.now());
        execute(call.db(), "INSERT INTO devices (hash, account, expires) VALUES (?, ?, ?)", deviceHash, account.id,
                expires);
        call.cookies.push_back(setCookie(deviceCookie, device, expires - call.now()));
        resume = rememberSession(call, account, deviceHash, expires);
    }
    Json answer = grant(call, account, remember, resume);
    return answer;
}

Json resume(Call &call) {
    if (call.header(resumeHeader) != "1")
        throw ApiError(status::forbidden, "Resume requests must say so.");
    const auto device = call.cookie(deviceCookie);
    const auto session = call.cookie(sessionCookie);
    if (!device || !session || !isHex(*device, deviceBytes) || !isHex(*session, resumeBytes))
        throw ApiError(status::unauthorized, "This device is not remembered. Sign in again.");
    const std::string resumeHash = sha256Hex(*session);
    auto row = query(call.db(),
                     "SELECT a.id, a.email, a.admin, r.expires FROM resumes r JOIN devices d ON d.hash = r.device "
                     "JOIN accounts a ON a.id = r.account WHERE r.hash = ? AND r.device = ? AND d.account = r.account",
                     resumeHash, sha256Hex(*device));
    if (!row.executeStep() || row.getColumn(3).getInt64() <= call.now())
        throw ApiError(status::unauthorized, "This device is not remembered. Sign in again.");
    const Account account{row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getInt() != 0};
    row.reset();
    Json answer = grant(call, account, true, resumeHash);
    answer.set("seconds", call.options().sessionIdle);
    return answer;
}

Json me(Call &call) { return Json::object().set("email", call.session().account.email); }

Json logout(Call &call) {
    const Session session = call.session();
    // Signing out of a resumed session also ends the remembered session it rests on; the device stays.
    execute(call.db(), "DELETE FROM resumes WHERE hash = (SELECT resume FROM sessions WHERE hash = ?)", session.hash);
    execute(call.db(), "DELETE FROM sessions WHERE hash = ?", session.hash);
    return Json::object();
}

Json remaining(Call &call) {
    const Session session = call.session();
    return Json::object().set("seconds", session.expires - call.now());
}

Json activity(Call &call) {
    const Session session = call.session();
    execute(call.db(), "UPDATE sessions SET expires = ? WHERE hash = ?", call.now() + session.idle, session.hash);
    return Json::object().set("seconds", session.idle);
}

} // namespace

std::vector<Route> signInRoutes() {
    return {{"account/login", login, Access::steps},      {"account/verify", verify, Access::write},
            {"account/resume", resume, Access::write},    {"account/me", me, Access::read},
            {"account/logout", logout, Access::write},    {"account/remaining", remaining, Access::read},
            {"account/activity", activity, Access::write}};
}

} // namespace tl::service
