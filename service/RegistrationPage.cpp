// SPDX-License-Identifier: GPL-3.0-or-later
// Registration from a mailed link: a password, then the authenticator's enrolment, whose first code must
// verify before the account exists. Also the request for a link where open registration is enabled.
#include <algorithm>

#include "Crypto.h"
#include "Html.h"
#include "Limits.h"
#include "PageSections.h"
#include "QrCode.h"
#include "Sealing.h"
#include "Secrets.h"

namespace tl::service {
namespace {

// Takes a person from a registration link to an account in two posted forms, and mails such links
// on request. registrationPage shows the password form and directs each post by its hidden step
// field: choosePassword stores a password hash and a sealed authenticator secret with the link,
// and enrol turns them into an account once a first code matches. What was chosen is carried in
// the stored link, not in the page, so each post looks the link up again. Password and code tries
// count together under registrationScope and the link's address; requests for mail have a scope of
// their own.
constexpr const char *passwordStep = "password";
// What a chosen registration's secret is sealed to until it becomes an account's (totpBinding).
constexpr const char *pendingBinding = "registration link|";
// The one value registrationPage tests for; a post with another step value is taken as a password.
constexpr const char *codeStep = "code";

// The registration link of the path, with its chosen secret opened. A secret that no longer opens (the
// secrets key was replaced meanwhile) counts as not chosen: the person chooses the password again.
AccountLink registrationLink(Visit &visit) {
    AccountLink link = requireLink(visit, LinkPurpose::registration);
    // Without a stored secret no password was chosen yet, so there is nothing to open.
    if (link.totp.empty())
        return link;
    // The binding must be built exactly as choosePassword builds it when sealing. The link's hash
    // in it ties the secret to this one link.
    const auto secret = visit.call().backend.store.secrets().open(link.totp, pendingBinding + link.hash);
    if (!secret) {
        // Both are cleared together, in this copy and not in the stored link: enrol tests the
        // password alone to learn whether the choice still stands.
        link.password.clear();
        link.totp.clear();
        return link;
    }
    // From here on the copy holds the plain secret, which totpMatch and enrolmentPage need.
    link.totp = *secret;
    return link;
}

// The part after the first @. Without an @, find gives npos, npos + 1 wraps to 0 and the whole
// text comes back.
std::string domainOf(const std::string &email) { return email.substr(email.find('@') + 1); }

// Joins the domains as a sentence would: one gives "a", two give "a or b", three give "a, b or c".
// An empty list would give an empty text, which both callers rule out first.
std::string domainsText(const std::vector<std::string> &domains) {
    std::string text;
    for (std::size_t i = 0; i < domains.size(); ++i)
        text += (i == 0 ? "" : i + 1 == domains.size() ? " or " : ", ") + domains[i];
    return text;
}

// Both forms post to the same address, so this hidden field is what tells a typed code from a
// chosen password.
std::string stepInput(const char *step) {
    return "<input type=\"hidden\" name=\"" + std::string(stepField) + "\" value=\"" + step + "\">\n";
}

// The link's token stays in the path of the form's address, so that the post finds the same link
// as the page did.
std::string linkAction(Visit &visit) {
    return std::string(accountPagePath) + registrationLinkPath + html::escape(visit.pathToken());
}

// Takes the errors and the alert from the state but not its values, so a typed password is not
// written back into the page.
std::string passwordStepPage(Visit &visit, const AccountLink &link, const FormState &state) {
    const std::string fields =
        stepInput(passwordStep) +
        html::field(
            {passwordField, "Password", "password", {}, "new-password", passwordHint, state.error(passwordField)}) +
        html::field({againField, "Password again", "password", {}, "new-password", {}, state.error(againField)});
    const std::string main = "<h1>Create your account</h1>\n<p>For <strong>" + html::escape(link.email) +
                             "</strong>. Step 1 of 2: choose a password.</p>\n" +
                             (state.alert.empty() ? "" : html::alert(state.alert)) +
                             html::form(linkAction(visit), visit.token(), fields, "Continue");
    return html::page("Create your account", main);
}

// Expects the plain secret in link.totp, not the sealed one. After a wrong code it is called with
// the same secret, so an app that has already scanned the picture need not be set up again.
std::string enrolmentPage(Visit &visit, const AccountLink &link, const FormState &state) {
    const std::string uri = otpauthUri(link.email, link.totp);
    // The picture is embedded in the page itself, so the secret it carries needs no address of its
    // own to be fetched from.
    const std::string picture = "data:image/svg+xml;base64," + toBase64(qrSvg(uri));
    const std::string fields =
        stepInput(codeStep) + html::field({codeField,
                                           "First code",
                                           "text",
                                           {},
                                           "one-time-code",
                                           "The six digits your app shows now. Your account is made when this "
                                           "code is right.",
                                           state.error(codeField),
                                           true,
                                           true});
    const std::string main =
        "<h1>Set up your authenticator</h1>\n" +
        html::paragraph("Step 2 of 2. Open your authenticator app and scan this code, or add the account by hand "
                        "with the secret below.") +
        "<img class=\"qr\" src=\"" + picture + "\" alt=\"QR code that adds your account to an authenticator app\">\n" +
        "<dl>\n<dt>Account</dt><dd>" + html::escape(link.email) +
        "</dd>\n<dt>Secret</dt><dd><span class=\"secret\" id=\"secret\">" + html::escape(groupedSecret(link.totp)) +
        "</span></dd>\n<dt>Kind</dt><dd>Time-based, " + std::to_string(totpDigits) + " digits, every " +
        std::to_string(totpStep) + " seconds</dd>\n</dl>\n" + (state.alert.empty() ? "" : html::alert(state.alert)) +
        html::form(linkAction(visit), visit.token(), fields, "Create my account");
    return html::page("Set up your authenticator", main);
}

std::string readyPage(Visit &visit, const std::string &email) {
    const std::string service = serviceAddress(visit);
    // With no service address known, the command is just "tessaloom-cli login EMAIL", and the
    // paragraph about the address is left out below.
    const std::string terminal =
        "tessaloom-cli " + (service.empty() ? std::string() : "--service " + service + " ") + "login " + email;
    const std::string main =
        "<h1>Your account is ready</h1>\n" + html::paragraph("Sign in from the Tessaloom application:") +
        "<ol class=\"steps\">\n<li>Open Tessaloom: it starts at <strong>Sign in to Tessaloom</strong>.</li>\n"
        "<li>Type <strong>" +
        html::escape(email) +
        "</strong> and the password you chose, then choose <strong>Continue</strong>.</li>\n"
        "<li>Type the code your authenticator app shows then, and choose <strong>Verify and sign in</strong>. Each "
        "code counts once: wait for the next one after the code you just used.</li>\n</ol>\n<p>From a terminal: " +
        html::code(terminal) + "</p>\n" +
        (service.empty() ? ""
                         : "<p class=\"secondary\">This service’s address, for an application made for another "
                           "one: " +
                               html::code(service) + ".</p>\n");
    return html::page("Your account is ready", main);
}

// Works in two write steps with the slow hash between them: the first admits the try, the second
// stores the result. Posting the password form again replaces the password and the secret held for
// the link.
void choosePassword(Visit &visit) {
    AccountLink link;
    // The slow hash below runs for each try: tries at once are limited as sign-ins are.
    std::optional<Attempt> attempt;
    visit.call().step(Access::write, [&] {
        visit.requireToken();
        link = requireLink(visit, LinkPurpose::registration);
        attempt.emplace(visit.call(), tried(visit.call(), registrationScope, link.email));
    });
    FormState state;
    // Checked before hashing, so that a password that is refused anyway does not cost the slow
    // hash.
    state.errors = passwordErrors(visit.field(passwordField), visit.field(againField), link.email);
    std::string page;
    if (state.failed()) {
        visit.call().step(Access::read, [&] { page = passwordStepPage(visit, link, state); });
        return visit.answer(status::unprocessable, page);
    }
    // The slow hash runs outside any step; each try gets a new secret, so an earlier page's code is void.
    const std::string hash = hashPassword(visit.field(passwordField));
    // Made once, before the step: if the step runs again, the stored secret and the one in the
    // page are still the same.
    const std::string secret = newTotpSecret();
    visit.call().step(Access::write, [&] {
        attempt->settle(true);
        // Looked up again because time passed during the hash: the link may have been used or have
        // run out since the first step.
        link = requireLink(visit, LinkPurpose::registration);
        holdRegistration(visit.call().db(), link.hash, hash,
                         visit.call().backend.store.secrets().seal(secret, pendingBinding + link.hash));
        // The stored link has the sealed secret; this copy gets the plain one, because the
        // enrolment page must show it.
        link.password = hash;
        link.totp = secret;
        page = enrolmentPage(visit, link, {});
    });
    visit.answer(status::ok, page);
}

// Must run inside a step, since it reads through the call's database. The address is compared as
// given, so callers pass it in the form in which accounts store it.
bool accountExists(Visit &visit, const std::string &email) {
    auto row = query(visit.call().db(), "SELECT 1 FROM accounts WHERE email = ?", email);
    return row.executeStep();
}

// Checks the first code and makes the account within one write step, so the account, its sealed
// secret and the removal of the links take effect together.
void enrol(Visit &visit) {
    std::string page;
    int code = status::ok;
    visit.call().step(Access::write, [&] {
        // A write step may run again from its start: nothing is kept from an undone run.
        code = status::ok;
        visit.requireToken();
        const AccountLink link = registrationLink(visit);
        const Tried attempt = tried(visit.call(), registrationScope, link.email);
        // Comes before the code is looked at, so that once the tries are used up even a right code
        // is refused.
        requireAllowed(visit.call(), attempt);
        // An empty password covers two cases: none was chosen yet, or registrationLink cleared it
        // because the secret no longer opens. Neither counts as a failed try.
        if (link.password.empty()) {
            page = passwordStepPage(visit, link, {{}, {}, "Choose your password first."});
            code = status::unprocessable;
            return;
        }
        // On a match this is the time step the code belongs to, which the account then stores as
        // its last_step.
        const auto step = totpMatch(link.totp, typedCode(visit), visit.now());
        if (!step) {
            // This path returns instead of throwing, so that the step finishes normally and the
            // recorded failure is kept.
            recordFailure(visit.call(), attempt);
            page = enrolmentPage(visit, link,
                                 {{},
                                  {{codeField, "This code does not match. Check that your phone’s clock is right, "
                                               "and type the code your app shows now."}},
                                  {}});
            code = status::unprocessable;
            return;
        }
        // Asked only after the code has matched, so this answer goes to someone who has the link
        // and the right code.
        if (accountExists(visit, link.email))
            throw PageRefusal(status::conflict, "This account exists already",
                              "Sign in from the application, or reset your password on the account page.");
        // The code used here counts as used: the first sign-in takes a later one.
        auto inserted = query(visit.call().db(),
                              "INSERT INTO accounts (email, password, totp, totp_ready, last_step, admin, created) "
                              "VALUES (?, ?, '', 1, ?, 0, ?) RETURNING id",
                              link.email, link.password, *step, visit.now());
        if (!inserted.executeStep())
            throw std::runtime_error("The account was not stored.");
        // The secret is sealed to the account's id, which exists only after the insert. That is
        // why the row first gets an empty totp and is filled by the update below.
        const std::int64_t id = inserted.getColumn(0).getInt64();
        // Ends the insert statement before the update changes the same row; the id has been read
        // by then.
        inserted.reset();
        // Sealed to the account, as every authenticator secret is at rest.
        execute(visit.call().db(), "UPDATE accounts SET totp = ? WHERE id = ?",
                visit.call().backend.store.secrets().seal(link.totp, totpBinding(id)), id);
        // Dropped by address rather than by hash, in the step that makes the account, so that the
        // link just used cannot register again.
        dropLinks(visit.call().db(), link.email);
        forgetFailures(visit.call(), attempt);
        page = readyPage(visit, link.email);
    });
    visit.answer(code, page);
}

} // namespace

// The section of the account page about registration. The explanation is shown in any case; the
// form and its alert appear only where at least one domain is open.
std::string registerSection(Visit &visit, const std::string &token, const FormState &state) {
    const auto &domains = visit.options().openRegistration;
    std::string html =
        "<section id=\"register\" aria-labelledby=\"register-title\">\n<h2 id=\"register-title\">Create an "
        "account</h2>\n" +
        html::paragraph("Accounts on this service are made from a registration link sent by mail. When your team’s "
                        "administrator invites you, the link arrives at your address; it works once, for " +
                        lifetimeText(visit.options().registrationLifetime) +
                        ". Open it to choose a password and set up your authenticator app.");
    if (!domains.empty())
        html += html::paragraph("Addresses at " + domainsText(domains) + " can ask for a link here.") +
                (state.alert.empty() ? "" : html::alert(state.alert)) +
                html::form(std::string(accountPagePath) + "/register#register", token,
                           emailAddressField(state, "email"), "Send me a registration link", "register");
    html += "<p class=\"secondary\">Administrators invite a person with " +
            html::code("tessaloom-service account invite EMAIL") + ".</p>\n</section>\n";
    return html;
}

// Refuses what the sender can put right (a mistyped address, a domain that is not open) with the
// form shown again. From there on each answer is the same, whether or not a link was mailed.
void requestRegistration(Visit &visit) {
    const auto &domains = visit.options().openRegistration;
    if (domains.empty())
        throw PageRefusal(status::notFound, "Registration is by invitation",
                          "Ask your administrator to invite you; a registration link then arrives by mail.");
    visit.call().step(Access::read, [&] { visit.requireToken(); });
    const TypedAddress typed = typedAddress(visit);
    Overview refused;
    // Puts the typed address back, so that the form shown again still holds it.
    refused.registration.values[emailField] = visit.field(emailField);
    if (!typed.error.empty())
        refused.registration.errors[emailField] = typed.error;
    else if (std::find(domains.begin(), domains.end(), domainOf(typed.email)) == domains.end())
        refused.registration.errors[emailField] = "Only addresses at " + domainsText(domains) +
                                                  " can ask for a link here. Ask your administrator for an invitation.";
    // Refused before the write step, so a mistyped address neither counts as a request nor sends
    // mail.
    if (refused.registration.failed())
        return showOverview(visit, refused, status::unprocessable);
    visit.call().step(Access::write, [&] {
        // Every request counts, whatever the address: mail is sent, and the answer must not tell them apart.
        const Tried attempt = tried(visit.call(), registrationMailScope, typed.email);
        requireAllowed(visit.call(), attempt);
        // Used here as a plain counter: a request that goes well is recorded too, and nothing in
        // this function clears the count.
        recordFailure(visit.call(), attempt);
        // An address with an account gets nothing, and the answer is the same.
        if (accountExists(visit, typed.email))
            return;
        const std::int64_t lifetime = visit.options().registrationLifetime;
        // The token goes into the mailed address and not into the answer, so that only a reader of
        // that mailbox gets it.
        const std::string token =
            issueLink(visit.call().db(), LinkPurpose::registration, typed.email, visit.now(), lifetime);
        const std::string page = setting(visit.call().db(), accountPageSetting).value_or(std::string());
        sendMessage(visit.call(), linkMessage(LinkPurpose::registration, typed.email,
                                              linkAddress(page, LinkPurpose::registration, token), visit.now(),
                                              visit.now() + lifetime));
    });
    answerMailed(visit, "If this address can register, a link is on its way.",
                 "The link works once, for " + lifetimeText(visit.options().registrationLifetime) +
                     ". If nothing arrives, check the address and ask again.");
}

// A visit by link starts at the password step even if a password was chosen before. Someone who
// left during enrolment therefore chooses again and gets a new secret.
void registrationPage(Visit &visit) {
    if (visit.posted()) {
        if (visit.field(stepField) == codeStep)
            return enrol(visit);
        return choosePassword(visit);
    }
    std::string page;
    // Uses requireLink, not registrationLink: the password form needs the address alone, so no
    // secret is opened.
    visit.call().step(Access::read,
                      [&] { page = passwordStepPage(visit, requireLink(visit, LinkPurpose::registration), {}); });
    visit.answer(status::ok, page);
}

} // namespace tl::service
