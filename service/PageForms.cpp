// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageForms.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "AccountLinks.h"
#include "Crypto.h"
#include "FormFields.h"
#include "Html.h"

namespace tl::service {
namespace {

// Carries one page request from its cookies and form fields to an HTML answer. servePage builds a
// Visit, whose constructor checks the form cookie and parses a posted body, and then runs the
// handler on it. Cookies set along the way gather in call_.cookies and reach the response only
// through answer or redirect, so token, startPageSession and endPageSession must run before those.
// Exceptions from the constructor or the handler end as a refusal page.
constexpr const char *htmlType = "text/html; charset=utf-8";
constexpr const char *formType = "application/x-www-form-urlencoded";
// Always Secure: a browser drops a __Host- cookie without it, and takes it over plain HTTP only from
// loopback, the one place the service answers without TLS.
constexpr const char *cookieAttributes = "; Path=/; Secure; HttpOnly; SameSite=Strict";
constexpr const char *expiredCookie = "; Max-Age=0";
constexpr const char *formTokenLabel = "account page form|";
constexpr std::size_t hmacBytes = 32;
constexpr int seeOther = 303;

// A static object, so a reference handed to a Call stays valid however long the Visit lives.
const Json &noBody() {
    static const Json empty = Json::object();
    return empty;
}

std::string hmacHex(const std::string &key, const std::string &text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char *>(text.data()), text.size(), out, &length) ||
        length != hmacBytes)
        throw std::runtime_error("The form token could not be made.");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte goes first: 0xA7 becomes "a7".
        hex += digits[out[i] >> 4];
        hex += digits[out[i] & 0x0F];
    }
    return hex;
}

// The fields of a posted form of this page; none for a body of another type.
std::optional<std::map<std::string, std::string>> formFields(const httplib::Request &request) {
    // Only the start is compared, so a type followed by "; charset=utf-8" still counts. Another
    // type gives an empty map, not nullopt: the constructor refuses only nullopt, and such a post
    // goes on without fields until requireToken finds no token.
    if (request.get_header_value("Content-Type").rfind(formType, 0) != 0)
        return std::map<std::string, std::string>{};
    return parseFormFields(request.body);
}

} // namespace

Visit::Visit(Backend &backend, const httplib::Request &request, httplib::Response &response)
    : call_(backend, request, noBody(), {}), request_(request), response_(response) {
    // A malformed cookie is treated like a missing one: formCookie_ stays empty and token() makes
    // a fresh value.
    const auto cookie = call_.cookie(formCookieName);
    if (cookie && isHex(*cookie, formCookieBytes))
        formCookie_ = *cookie;
    if (request.method == "POST") {
        const auto fields = formFields(request);
        if (!fields)
            throw PageRefusal(status::badRequest, "This form could not be read",
                              "Reload the page and fill in the form again.");
        fields_ = *fields;
    }
}

std::string Visit::formKey() {
    // A missing key is thrown as a plain runtime_error, which servePage answers with its general
    // failure page.
    const auto key = setting(call_.db(), formKeySetting);
    if (!key)
        throw std::runtime_error("The account page has no form key.");
    return *key;
}

// The token is computed from the stored key and the cookie, so no token has to be saved. Further
// calls in the same visit find formCookie_ set, so all forms of a page share one token and the
// cookie is queued once.
std::string Visit::token() {
    if (formCookie_.empty()) {
        formCookie_ = randomHex(formCookieBytes);
        call_.cookies.push_back(std::string(formCookieName) + "=" + formCookie_ + cookieAttributes);
    }
    return hmacHex(formKey(), formTokenLabel + formCookie_);
}

void Visit::requireToken() {
    // An absent field comes back empty and fails the length test below, which wants 64 characters:
    // 32 bytes in hex.
    const std::string sent = field(formTokenField);
    // Compared only when both are there: a missing cookie must not make a token of its own.
    if (formCookie_.empty() || sent.size() != 2 * hmacBytes ||
        !sameSecret(sent, hmacHex(formKey(), formTokenLabel + formCookie_)))
        throw PageRefusal(status::forbidden, "This form has expired",
                          "The form was not sent from this page in this browser, or the browser has forgotten it. "
                          "Open the page again and fill in the form once more.");
}

bool Visit::posted() const { return request_.method == "POST"; }

// The first match is the whole path, so a captured part exists only when there are at least two.
std::string Visit::pathToken() const { return request_.matches.size() > 1 ? std::string(request_.matches[1]) : ""; }

std::string Visit::field(const char *name) const {
    const auto found = fields_.find(name);
    if (found == fields_.end())
        return {};
    // The limit is checked when a handler reads the field: 1024 bytes pass, 1025 are refused.
    if (found->second.size() > maxFieldBytes)
        throw PageRefusal(status::tooLarge, "This form could not be read", "A field holds too much text.");
    return found->second;
}

// Looks the session up by the hash of its cookie and moves its expiry forward. With sessionIdle at
// 900, a visit at 1000 moves the expiry to 1900, and a visit at exactly 1900 is already too late.
// When call_.writing() is false, the session is still accepted but its expiry stays as it was.
std::optional<Account> Visit::signedIn() {
    const auto cookie = call_.cookie(pageSessionCookieName);
    if (!cookie || !isHex(*cookie, pageSessionBytes))
        return std::nullopt;
    const std::string hash = sha256Hex(*cookie);
    auto row =
        query(call_.db(),
              "SELECT a.id, a.email, a.admin, s.expires FROM page_sessions s JOIN accounts a ON a.id = s.account "
              "WHERE s.hash = ?",
              hash);
    if (!row.executeStep() || row.getColumn(3).getInt64() <= now())
        return std::nullopt;
    Account account{row.getColumn(0).getInt64(), row.getColumn(1).getString(), row.getColumn(2).getInt() != 0};
    // The values are copied into account before this, because the reset ends the row they come
    // from; the update then runs without a read still open on the table.
    row.reset();
    // Idle time counts from the last page the session was used on.
    if (call_.writing())
        execute(call_.db(), "UPDATE page_sessions SET expires = ? WHERE hash = ?", now() + options().sessionIdle, hash);
    return account;
}

void Visit::startPageSession(const Account &account) {
    const std::string value = randomHex(pageSessionBytes);
    // Each sign-in also clears out expired sessions, whichever account they belong to.
    execute(call_.db(), "DELETE FROM page_sessions WHERE expires <= ?", now());
    // The table gets only the hash; the value itself goes out in the cookie alone.
    execute(call_.db(), "INSERT INTO page_sessions (hash, account, expires) VALUES (?, ?, ?)", sha256Hex(value),
            account.id, now() + options().sessionIdle);
    call_.cookies.push_back(std::string(pageSessionCookieName) + "=" + value + cookieAttributes);
}

void Visit::endPageSession() {
    const auto cookie = call_.cookie(pageSessionCookieName);
    if (cookie && isHex(*cookie, pageSessionBytes))
        execute(call_.db(), "DELETE FROM page_sessions WHERE hash = ?", sha256Hex(*cookie));
    // Sent even when no session was found, so a stale cookie goes too. The attributes are repeated
    // because a browser replaces a cookie only under the same path, and accepts a __Host- name
    // only with Secure.
    call_.cookies.push_back(std::string(pageSessionCookieName) + "=" + cookieAttributes + expiredCookie);
}

void Visit::answer(int code, const std::string &html) {
    response_.status = code;
    response_.set_header("Cache-Control", "no-store");
    // Each cookie needs a header of its own. The list is not cleared, so a second answer in the
    // same visit would send the cookies again.
    for (const std::string &cookie : call_.cookies)
        response_.headers.emplace("Set-Cookie", cookie);
    response_.set_content(html, htmlType);
}

void Visit::redirect(const std::string &target) {
    // After a 303 the browser fetches the target with GET, so reloading that page does not post
    // the form again. The link serves clients that do not follow the Location header.
    answer(seeOther, html::page("Continue", "<p><a href=\"" + html::escape(target) + "\">Continue</a></p>\n"));
    response_.set_header("Location", target);
}

std::string refusalPage(const std::string &title, const std::string &text) {
    return html::page(title, "<h1>" + html::escape(title) + "</h1>\n" + html::paragraph(text) + "<p><a href=\"" +
                                 std::string(accountPagePath) + "\">Back to the account page</a></p>\n");
}

void servePage(Backend &backend, const httplib::Request &request, httplib::Response &response,
               void (*handler)(Visit &)) {
    // Writes to the response directly, since the Visit may not exist when its constructor is what
    // threw.
    auto refuse = [&](int code, const std::string &title, const std::string &text) {
        response.status = code;
        response.set_header("Cache-Control", "no-store");
        response.set_content(refusalPage(title, text), htmlType);
    };
    // PageRefusal derives from ApiError, so it has to be caught first or its own title would be
    // lost.
    try {
        Visit visit(backend, request, response);
        handler(visit);
    } catch (const PageRefusal &refusal) {
        refuse(refusal.status(), refusal.title(), refusal.what());
    } catch (const ApiError &error) {
        if (error.status() == status::tooMany) {
            refuse(error.status(), "Wait a moment",
                   std::string(error.what()) + " Try again in " + std::to_string(error.retryAfter()) +
                       (error.retryAfter() == 1 ? " second." : " seconds."));
            response.set_header("Retry-After", std::to_string(error.retryAfter()));
        } else {
            refuse(error.status(), "This did not work", error.what());
        }
    } catch (const std::exception &) {
        // Details stay inside: they could name stored values.
        refuse(status::internal, "Something went wrong", "The service failed to handle this request. Try again later.");
    }
}

} // namespace tl::service
