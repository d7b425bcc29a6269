// SPDX-License-Identifier: GPL-3.0-or-later
// One visit to the account page: its form cookie and the token that ties each form to it, the typed fields,
// the page's own sign-in session, and the answer with its cookies. Used by the page's routes only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "AccountPage.h"
#include "Api.h"

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace tl::service {

constexpr const char *formCookieName = "__Host-tess-form";
constexpr const char *pageSessionCookieName = "__Host-tess-page";
constexpr std::size_t formCookieBytes = 32;
constexpr std::size_t pageSessionBytes = 32;
constexpr std::size_t maxFieldBytes = 1024;

// A refusal of a whole request, answered as a short page: its status, title and text.
class PageRefusal : public ApiError {
public:
    PageRefusal(int status, std::string title, const std::string &text)
        : ApiError(status, text), title_(std::move(title)) {}
    const std::string &title() const { return title_; }

private:
    std::string title_;
};

class Visit {
public:
    Visit(Backend &backend, const httplib::Request &request, httplib::Response &response);

    Call &call() { return call_; }
    std::int64_t now() const { return call_.now(); }
    const Options &options() const { return call_.options(); }

    // The token of this visit's forms, for its cookie (a new cookie on a first visit). Within a step.
    std::string token();
    // Refuses a posted form without the cookie or whose token was made for another cookie. Within a step.
    void requireToken();
    bool posted() const;
    // The link's token in the page's path (its first captured part).
    std::string pathToken() const;
    // A posted field's value (empty when absent); a value over maxFieldBytes is refused.
    std::string field(const char *name) const;

    // The page session's account, when the visit carries a live one. Within a step.
    std::optional<Account> signedIn();
    void startPageSession(const Account &account);
    void endPageSession();

    // The whole answer: the page, its status and the cookies this visit set.
    void answer(int status, const std::string &html);
    void redirect(const std::string &target);

private:
    std::string formKey();

    Call call_;
    const httplib::Request &request_;
    httplib::Response &response_;
    std::string formCookie_;
    std::map<std::string, std::string> fields_;
};

// Runs a page handler and answers its refusals and failures as pages.
void servePage(Backend &backend, const httplib::Request &request, httplib::Response &response,
               void (*handler)(Visit &));
// The short page of a refusal.
std::string refusalPage(const std::string &title, const std::string &text);

} // namespace tl::service
