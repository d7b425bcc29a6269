// SPDX-License-Identifier: GPL-3.0-or-later
#include "AccountPage.h"

#include <httplib.h>

#include "AccountLinks.h"
#include "Crypto.h"
#include "Html.h"
#include "PageSections.h"
#include "PasswordRules.h"

namespace tl::service {
namespace {

// Requests below /account are matched to handlers here, and the pieces those handlers share are
// built here too. accountPageRoutes registers each page through route, whose lambda passes the
// request, the backend and the handler to servePage; the handler then works on a Visit and answers
// it. A handler that needs a mailed link calls requireLink, which leaves by throwing PageRefusal
// when there is none. prepareAccountPage stores the page's address at start, and serviceAddress
// reads it back later. The policy below permits no script, so the pages have to work with forms
// and links alone.
constexpr const char *contentSecurityPolicy = "default-src 'none'; style-src 'self'; img-src 'self' data:; "
                                              "form-action 'self'; frame-ancestors 'none'";
// In seconds: 365 days of 86400.
constexpr const char *transportSecurity = "max-age=31536000";
constexpr std::size_t formKeyBytes = 32;
constexpr std::size_t secretGroup = 4;
constexpr const char *pagePrefix = "/account/";
constexpr const char *servicePath = "/v1/";

std::string overviewPage(Visit &visit, const Overview &overview, const std::optional<Account> &account) {
    // One form token is fetched for the page and shared by the sections that take it.
    const std::string token = visit.token();
    const std::string main =
        "<h1>Your Tessaloom account</h1>\n" +
        html::paragraph("Create your account from an invitation, choose a new password when you have forgotten "
                        "yours, and see your projects. Everything else happens in the Tessaloom application.") +
        "<p class=\"secondary\">Your authenticator app is set up when you create your account. For a new one (a "
        "lost or replaced phone), ask your administrator: it is set up again with " +
        html::code("tessaloom-service account authenticator EMAIL") + ".</p>\n" +
        registerSection(visit, token, overview.registration) +
        resetSection(token, overview.reset, visit.options().resetLifetime) +
        workspacesSection(visit, token, account, overview.signIn);
    return html::page("Account", main, true);
}

void overview(Visit &visit) { showOverview(visit, {}, status::ok); }

void notFound(Visit &visit) {
    visit.answer(status::notFound, refusalPage("No such page", "This address is not a page of this service."));
}

using PageHandler = void (*)(Visit &);

void route(httplib::Server &engine, bool post, const std::string &pattern, Backend &backend, PageHandler handler) {
    // The lambda keeps a reference to the backend, which therefore has to outlive the engine; the
    // handler pointer is copied.
    auto serve = [&backend, handler](const httplib::Request &req, httplib::Response &res) {
        servePage(backend, req, res, handler);
    };
    if (post)
        engine.Post(pattern, serve);
    else
        engine.Get(pattern, serve);
}

} // namespace

std::string FormState::value(const std::string &name) const {
    // A field without an entry reads as empty, so a form shown for the first time can use a
    // default FormState.
    const auto found = values.find(name);
    return found == values.end() ? std::string() : found->second;
}

std::string FormState::error(const std::string &name) const {
    const auto found = errors.find(name);
    return found == errors.end() ? std::string() : found->second;
}

void showOverview(Visit &visit, const Overview &overview, int code) {
    std::string page;
    // Using a page session renews it, which needs a write step; a visit without one only reads.
    const bool session = visit.call().cookie(pageSessionCookieName).has_value();
    // The sections and the signed-in account are read inside the step, and the answer is sent
    // after it has ended.
    visit.call().step(session ? Access::write : Access::read,
                      [&] { page = overviewPage(visit, overview, visit.signedIn()); });
    visit.answer(code, page);
}

TypedAddress typedAddress(Visit &visit) {
    // The address is returned in its normal form even when it is refused, so the form can show it
    // again beside the error. An empty error means the address can be used.
    TypedAddress typed{normalEmail(visit.field(emailField)), {}};
    if (typed.email.empty())
        typed.error = "Type your e-mail address.";
    else if (!plausibleEmail(typed.email))
        typed.error = "Check the e-mail address: it should look like name@example.com.";
    return typed;
}

std::string serviceAddress(Visit &visit) {
    std::string page = setting(visit.call().db(), accountPageSetting).value_or(std::string());
    // Cuts at the last "/account" and puts the service path there: "/base/account" becomes
    // "/base/v1/". Searching from the end leaves an earlier "/account" in the address alone. An
    // address without it comes back unchanged, and a missing setting gives an empty string.
    const auto at = page.rfind(accountPagePath);
    if (at == std::string::npos)
        return page;
    return page.substr(0, at) + servicePath;
}

std::map<std::string, std::string> passwordErrors(const std::string &password, const std::string &again,
                                                  const std::string &email) {
    std::map<std::string, std::string> errors;
    // Reports one problem at a time, and the two entries are compared only once the password
    // itself passes the rules. The keys are field names, as in FormState::errors; an empty map
    // means the password is accepted.
    if (password.empty()) {
        errors[passwordField] = "Choose a password.";
    } else if (const auto problem = passwordProblem(password, email)) {
        errors[passwordField] = *problem;
    } else if (again != password) {
        errors[againField] = "The two passwords differ; type the same one twice.";
    }
    return errors;
}

AccountLink requireLink(Visit &visit, LinkPurpose purpose) {
    // A malformed, expired, replaced or dropped token, or one of the other purpose, ends in the
    // same refusal. A caller that gets past this line holds a link that was valid at visit.now().
    if (auto link = findLink(visit.call().db(), purpose, visit.pathToken(), visit.now()))
        return *link;
    if (purpose == LinkPurpose::registration)
        throw PageRefusal(status::notFound, "This link does not work any more",
                          "A registration link works once, for " + lifetimeText(visit.options().registrationLifetime) +
                              ", and a newer invitation replaces it. Ask your administrator to invite you again.");
    throw PageRefusal(status::notFound, "This link does not work any more",
                      "A password reset link works once, for " + lifetimeText(visit.options().resetLifetime) +
                          ", and a newer one replaces it. Ask for a new one on the account page.");
}

void answerMailed(Visit &visit, const std::string &text, const std::string &detail) {
    visit.answer(status::ok, html::page("Check your mail", "<h1>Check your mail</h1>\n<p role=\"status\">" +
                                                               html::escape(text) + "</p>\n" + html::paragraph(detail) +
                                                               "<p><a href=\"" + std::string(accountPagePath) +
                                                               "\">Back to the account page</a></p>\n"));
}

std::string typedCode(Visit &visit) {
    std::string code;
    // Codes are often typed in groups, so "123 456" becomes "123456". Other characters stay in and
    // are left for the code check to reject.
    for (const char c : visit.field(codeField))
        if (c != ' ' && c != '\t')
            code += c;
    return code;
}

std::string groupedSecret(const std::string &secret) {
    std::string out;
    // Puts a space before each group but the first: "ABCDEFGHIJ" becomes "ABCD EFGH IJ". The last
    // group may be shorter, since substr stops at the end of the text.
    for (std::size_t i = 0; i < secret.size(); i += secretGroup)
        out += (i == 0 ? "" : " ") + secret.substr(i, secretGroup);
    return out;
}

std::string currentCodeField(const FormState &state) {
    // The value is left empty on purpose of the form: a code typed earlier is not shown again,
    // even beside its error. The "one-time-code" hint lets a browser or phone offer the current
    // code.
    return html::field({codeField,
                        "Authenticator code",
                        "text",
                        {},
                        "one-time-code",
                        "The six digits your authenticator app shows now.",
                        state.error(codeField),
                        true,
                        true});
}

std::string emailAddressField(const FormState &state, const std::string &autocomplete) {
    // Unlike the code field, this one shows the typed value again, so a refused address can be
    // corrected.
    return html::field(
        {emailField, "E-mail address", "email", state.value(emailField), autocomplete, {}, state.error(emailField)});
}

void securityHeaders(httplib::Response &res, bool tls) {
    res.set_header("Content-Security-Policy", contentSecurityPolicy);
    // A mailed link carries its token in the path; this keeps the browser from passing that path
    // on as the referrer.
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    // Browsers ignore this header when it arrives over plain HTTP.
    if (tls)
        res.set_header("Strict-Transport-Security", transportSecurity);
}

std::string securityHeaderLines() {
    // Has to be kept in step with securityHeaders by hand. Each line ends in CRLF, but the blank
    // line that closes a header block is left to the caller.
    return std::string("Content-Security-Policy: ") + contentSecurityPolicy +
           "\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n";
}

void prepareAccountPage(Backend &backend, const std::string &address) {
    requirePasswordRules();
    // Made on each start, but thrown away when the store already holds a key.
    const std::string formKey = randomHex(formKeyBytes);
    const SmtpSettings &smtp = backend.options.smtp;
    backend.store.transact(Access::write, [&](Link &db) {
        // Overwritten on each start, so that links made by an administration command follow the
        // address now in use.
        keepSetting(db, accountPageSetting, address, true);
        // Kept when there is one: every instance ties form tokens with the same key.
        keepSetting(db, formKeySetting, formKey, false);
        // inviteToRegister reads this and the keep time back to decide between queueing a message
        // and writing it to the outbox folder.
        keepSetting(db, mailDeliverySetting, smtp.enabled() ? relayDelivery : outboxDelivery, true);
        keepSetting(db, mailKeepSetting, std::to_string(smtp.keep), true);
    });
}

std::vector<std::string> accountPagePaths() {
    const std::string page = accountPagePath;
    return {page,
            accountStylePath,
            page + registrationLinkPath,
            page + resetLinkPath,
            page + "/sign-in",
            page + "/sign-out"};
}

void accountPageRoutes(httplib::Server &engine, Backend &backend) {
    const std::string page = accountPagePath;
    // One path segment without a slash, which is the token. It may be empty, so
    // "/account/register/" still reaches the registration handler and not notFound.
    const std::string link = "([^/]*)";
    engine.Get(accountStylePath, [](const httplib::Request &, httplib::Response &res) {
        // The browser may store the style sheet but has to ask again before using it, so a changed
        // one shows up at once.
        res.set_header("Cache-Control", "no-cache");
        res.set_content(accountStyleSheet(), "text/css; charset=utf-8");
    });
    route(engine, false, page, backend, overview);
    route(engine, true, page + "/register", backend, requestRegistration);
    // The same handler serves the form's GET and its POST, so the form can post back to the
    // address it was opened at.
    route(engine, false, page + registrationLinkPath + link, backend, registrationPage);
    route(engine, true, page + registrationLinkPath + link, backend, registrationPage);
    route(engine, true, page + "/reset", backend, requestReset);
    route(engine, false, page + resetLinkPath + link, backend, resetPage);
    route(engine, true, page + resetLinkPath + link, backend, resetPage);
    route(engine, true, page + "/sign-in", backend, pageSignIn);
    route(engine, true, page + "/sign-out", backend, pageSignOut);
    // httplib takes the first pattern that matches, in the order of registration. These two have
    // to stay last, or they would swallow the pages above.
    route(engine, false, std::string(pagePrefix) + ".*", backend, notFound);
    route(engine, true, std::string(pagePrefix) + ".*", backend, notFound);
}

} // namespace tl::service
