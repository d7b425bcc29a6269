// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's parts, each in its own unit: the overview with its three sections, the registration and
// reset links' pages, and the page's own sign-in. Used by AccountPage.cpp's routes only.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "AccountLinks.h"
#include "PageForms.h"

namespace tl::service {

// What a form shows again after a refusal: the typed values, an error beside each field it concerns, and one
// about the whole form.
struct FormState {
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> errors;
    std::string alert;

    std::string value(const std::string &name) const;
    std::string error(const std::string &name) const;
    bool failed() const { return !errors.empty() || !alert.empty(); }
};

// The overview at accountPagePath; a refused form of one section shows again with its state.
struct Overview {
    FormState registration;
    FormState reset;
    FormState signIn;
};
void showOverview(Visit &visit, const Overview &overview, int status);

std::string registerSection(Visit &visit, const std::string &token, const FormState &state);
std::string resetSection(const std::string &token, const FormState &state, std::int64_t lifetime);
std::string workspacesSection(Visit &visit, const std::string &token, const std::optional<Account> &account,
                              const FormState &state);

void requestRegistration(Visit &visit); // POST accountPagePath/register
void registrationPage(Visit &visit);    // GET and POST of a registration link
void requestReset(Visit &visit);        // POST accountPagePath/reset
void resetPage(Visit &visit);           // GET and POST of a reset link
void pageSignIn(Visit &visit);          // POST accountPagePath/sign-in
void pageSignOut(Visit &visit);         // POST accountPagePath/sign-out

// The person's address typed into a form: normalised, with its error when it is not an address.
struct TypedAddress {
    std::string email;
    std::string error;
};
TypedAddress typedAddress(Visit &visit);
// The address with the application's service (the page's sibling "/v1/"), for the sign-in instructions.
std::string serviceAddress(Visit &visit);
// The password fields' error for the address, by field; empty when the two typed passwords can be used.
std::map<std::string, std::string> passwordErrors(const std::string &password, const std::string &again,
                                                  const std::string &email);
// The unexpired link the path names; a refusal page otherwise. Within a step.
AccountLink requireLink(Visit &visit, LinkPurpose purpose);
// The answer to a request for a mailed link: the same whatever the address.
void answerMailed(Visit &visit, const std::string &text, const std::string &detail);
// The typed authenticator code without the spaces some apps show in it.
std::string typedCode(Visit &visit);
// The secret in groups of four, as a person types it.
std::string groupedSecret(const std::string &secret);
// The forms' field for a current authenticator code, with the state's error for it.
std::string currentCodeField(const FormState &state);
// The forms' field for an e-mail address, kept as typed, with the state's error for it.
std::string emailAddressField(const FormState &state, const std::string &autocomplete);

// What the page's forms count, each as the sign-in's limits count: wrong codes of a registration or reset
// link, and every request for a mailed link (per typed address). The page's sign-in counts with the
// application's (signInScope), so that neither gives a second set of tries.
constexpr const char *registrationScope = "registration";
constexpr const char *resetScope = "password reset";
constexpr const char *registrationMailScope = "registration mail";
constexpr const char *resetMailScope = "password reset mail";

constexpr const char *emailField = "email";
constexpr const char *passwordField = "password";
constexpr const char *againField = "password_again";
constexpr const char *codeField = "code";
constexpr const char *stepField = "step";
constexpr const char *passwordHint = "At least 12 characters. Not the name in your address, and not a common word or "
                                     "pattern.";

} // namespace tl::service
