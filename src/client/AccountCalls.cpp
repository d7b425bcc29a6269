// SPDX-License-Identifier: GPL-3.0-or-later
// The account calls: sign-in, the session's own calls, projects and their members.

#include "Client.h"
#include "vault/Text.h"

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

// The public Client methods pass their arguments to coroutines in the unnamed namespace, which
// await Client::request and, where the answer matters, parse its JSON. Sign-in goes through a
// Challenge: begin and verify both return one, and its member() turns the token into the Client
// that the session's calls are made on. Calls that come before such a Client exists, namely begin,
// verify and resume, use a default-constructed one. Failures leave as exceptions; the only ones
// swallowed here are those of an administrator's logout.
const QString loginPath = u"account/login"_s;
const QString verifyPath = u"account/verify"_s;
const QString logoutPath = u"account/logout"_s;
const QString resumePath = u"account/resume"_s;
const QString profilePath = u"account/me"_s;
const QString remainingPath = u"account/remaining"_s;
const QString activityPath = u"account/activity"_s;
const QString workspacesPath = u"account/workspaces"_s;
const QString createPath = u"account/create"_s;
const QString acceptPath = u"account/accept"_s;
const QString membersPath = u"account/members"_s;
const QString invitePath = u"account/invite"_s;
const QString removePath = u"account/remove"_s;
const QString emailMember = u"email"_s;
const QString passwordMember = u"password"_s;
const QString ticketMember = u"ticket"_s;
const QString codeMember = u"code"_s;
const QString rememberMember = u"remember"_s;
const QString tenantMember = u"tenant"_s;
const QString storageMember = u"storage"_s;
const QString nameMember = u"name"_s;
const QString labelMember = u"project_label"_s;

constexpr Text signInAgain{QT_TRANSLATE_NOOP("Tessaloom", "Please sign in again.")};
constexpr Text administratorRefused{
    QT_TRANSLATE_NOOP("Tessaloom", "Use your team account here. Platform administrators sign in online.")};

// For answers that are a list at the top level; the other answers read here go through
// json::parseObject.
json::Array parseArray(const QByteArray &bytes) {
    const json::Value value = json::parse(bytes);
    return value.toArray();
}

// Code-point order, so that text outside the Basic Multilingual Plane sorts after U+FFFF.
bool codePointsBefore(const QString &a, const QString &b) {
    // QString compares UTF-16 units, where U+1F600 begins with 0xD83D and would sort before
    // U+FFFF. As UCS-4 the values compared are 0x1F600 and 0xFFFF, which gives the right order.
    const auto left = a.toUcs4();
    const auto right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QCoro::Task<Client::Challenge> beginWith(QString email, QString password, std::optional<SavedLogin> saved,
                                         Cancel cancel) {
    // The capture callback writes the session value here. Shared ownership keeps the target alive
    // for as long as either the callback or this coroutine holds it.
    auto session = std::make_shared<std::optional<QString>>();
    const json::Object body{{emailMember, email}, {passwordMember, password}};
    const Client::Capture keep = [session](std::optional<QString>, std::optional<QString> value) {
        *session = std::move(value);
    };
    const QByteArray answer = co_await Client{}.request(loginPath, body, saved, keep, cancel);
    Client::Challenge challenge = Client::Challenge::fromJson(json::parseObject(answer));
    // remembered is optional, so comparing with true rules out both false and an absent value.
    // Only then do the saved device and the captured session replace what the answer held; without
    // a saved login the device becomes empty.
    if (challenge.remembered == true) {
        challenge.device = saved ? std::optional<QString>(saved->device) : std::nullopt;
        challenge.resumeCookie = *session;
    }
    co_return challenge;
}

QCoro::Task<Client::Challenge> verifyWith(QString email, QString ticket, QString code, bool remember, Cancel cancel) {
    auto kept = std::make_shared<std::pair<std::optional<QString>, std::optional<QString>>>();
    const json::Object body{
        {emailMember, email}, {ticketMember, ticket}, {codeMember, code}, {rememberMember, remember}};
    const Client::Capture keep = [kept](std::optional<QString> device, std::optional<QString> session) {
        *kept = {std::move(device), std::move(session)};
    };
    const QByteArray answer = co_await Client{}.request(verifyPath, body, std::nullopt, keep, cancel);
    Client::Challenge challenge = Client::Challenge::fromJson(json::parseObject(answer));
    // Both fields are overwritten unconditionally. If the callback delivered nothing they end up
    // empty, even when the JSON answer had values for them.
    challenge.device = kept->first;
    challenge.resumeCookie = kept->second;
    co_return challenge;
}

QCoro::Task<Client> memberOf(Client::Challenge challenge, Cancel cancel) {
    // A missing admin flag is refused like a missing token, not read as "no administrator". Both
    // values are dereferenced below, so this check has to stay first.
    if (!challenge.token || !challenge.admin)
        throw Problem(signInAgain);
    const Client client{*challenge.token};
    if (!*challenge.admin)
        co_return client;
    try {
        // Its own handle, never cancelled, like the logout of a sign-out: a lock meanwhile must not
        // leave the administrator's token valid.
        co_await client.logout(Cancel());
    } catch (...) {
        // The outcome of this logout does not change the refusal.
    }
    // Looked at only once the logout has ended, so that a cancellation made meanwhile is
    // considered before the refusal is thrown.
    cancel.check();
    throw Problem(administratorRefused);
}

QCoro::Task<void> logoutOf(Client client, Cancel cancel) {
    co_await client.request(logoutPath, {}, std::nullopt, {}, cancel);
}

QCoro::Task<QList<Project>> listOf(Client client, Cancel cancel) {
    const QByteArray answer = co_await client.request(workspacesPath, {}, std::nullopt, {}, cancel);
    QList<Project> all;
    // Parsing comes before filtering, so an entry with an unknown storage mode still has to pass
    // Project::fromJson.
    for (const auto &entry : parseArray(answer))
        all.append(Project::fromJson(entry.toObject()));
    QList<Project> shown;
    // Projects with other storage modes are left out without an error; the rest keep the order of
    // the answer.
    for (const auto &project : all)
        if (knownStorage(project.storage))
            shown.append(project);
    co_return shown;
}

QCoro::Task<QString> createOf(Client client, QString mode, QString name, Cancel cancel) {
    json::Object body{{storageMember, mode}};
    // The member that carries the name depends on the mode: "legacy" sends it as "name", the
    // others as "project_label". Mode "cloud" with the name "Plan" gives {"storage": "cloud",
    // "project_label": "Plan"}.
    body.set(mode == storageLegacy ? nameMember : labelMember, name);
    const QByteArray answer = co_await client.request(createPath, body, std::nullopt, {}, cancel);
    co_return Client::Created::fromJson(json::parseObject(answer)).id;
}

QCoro::Task<std::optional<QString>> joinOf(Client client, QString invitationKey, Cancel cancel) {
    const json::Object body{{ticketMember, invitationKey}};
    const QByteArray answer = co_await client.request(acceptPath, body, std::nullopt, {}, cancel);
    co_return Client::Joined::fromJson(json::parseObject(answer)).id;
}

QCoro::Task<QList<ProjectMember>> membersOf(Client client, QString tenant, Cancel cancel) {
    const json::Object body{{tenantMember, tenant}};
    const QByteArray answer = co_await client.request(membersPath, body, std::nullopt, {}, cancel);
    QList<ProjectMember> members;
    for (const auto &entry : parseArray(answer))
        members.append(ProjectMember::fromJson(entry.toObject()));
    // Owners come first, then e-mails in code-point order: the owner z@x precedes the member a@x.
    // The sort is stable, so entries with equal role and e-mail keep the order of the answer.
    std::stable_sort(members.begin(), members.end(), [](const ProjectMember &a, const ProjectMember &b) {
        if (a.owner != b.owner)
            return a.owner;
        return codePointsBefore(a.email, b.email);
    });
    co_return members;
}

// Serves both invite and revoke, which differ only in the path. The answer's content is dropped,
// so completing without an exception is the sign of success.
QCoro::Task<void> changeMember(Client client, QString path, QString email, QString tenant, Cancel cancel) {
    const json::Object body{{tenantMember, tenant}, {emailMember, email}};
    co_await client.request(path, body, std::nullopt, {}, cancel);
}

QCoro::Task<Client::Resumed> resumeWith(SavedLogin saved, Cancel cancel) {
    const QByteArray answer = co_await Client().request(resumePath, {}, saved, {}, cancel);
    json::Object object = json::parseObject(answer);
    // Read before object is moved into the result; the other way round, fromJson would see a
    // moved-from object. The whole object is kept because Resumed::seconds() reads from it later.
    Client::Challenge challenge = Client::Challenge::fromJson(object);
    co_return Client::Resumed{std::move(challenge), std::move(object)};
}

QCoro::Task<QString> emailOf(Client client, Cancel cancel) {
    const QByteArray answer = co_await client.request(profilePath, {}, {}, {}, cancel);
    co_return json::parseObject(answer).string(emailMember);
}

QCoro::Task<qint64> lifetimeOf(Client client, Client::LifetimeQuestion question, Cancel cancel) {
    // Any question other than activity goes to the remaining path. The reference binds to a
    // constant at namespace scope, so it stays valid across the co_await.
    const QString &path = question == Client::LifetimeQuestion::activity ? activityPath : remainingPath;
    const QByteArray answer = co_await client.request(path, {}, {}, {}, cancel);
    co_return json::parseObject(answer).integer(u"seconds"_s);
}

} // namespace

// Looked up in the kept answer at each call, not while resuming, so a problem with this member
// shows up here.
qint64 Client::Resumed::seconds() const { return answer.integer(u"seconds"_s); }

// Reads each field as optional, which lets one parser serve the login, verify and resume answers.
// Absent fields stay empty, and it is left to member() to refuse a Challenge that lacks a token.
Client::Challenge Client::Challenge::fromJson(const json::Object &object) {
    Challenge challenge;
    challenge.challenge = object.optionalString(u"challenge"_s);
    challenge.qr = object.optionalString(u"qr"_s);
    challenge.token = object.optionalString(u"token"_s);
    challenge.days = object.optionalInteger(u"days"_s);
    challenge.idle = object.optionalInteger(u"idle"_s);
    challenge.admin = object.optionalBool(u"admin"_s);
    challenge.remembered = object.optionalBool(u"remembered"_s);
    challenge.device = object.optionalString(u"device"_s);
    challenge.resumeCookie = object.optionalString(u"resumeCookie"_s);
    return challenge;
}

// Not a coroutine itself: *this is copied into memberOf's parameter, so the task does not depend
// on this Challenge staying alive. The Client methods below that pass *this work the same way.
QCoro::Task<Client> Client::Challenge::member(Cancel cancel) const { return memberOf(*this, std::move(cancel)); }

Client::Created Client::Created::fromJson(const json::Object &object) { return {object.string(u"id"_s)}; }

// Unlike in Created, the id is optional here: an answer without one makes joinProject return
// nullopt.
Client::Joined Client::Joined::fromJson(const json::Object &object) { return {object.optionalString(u"id"_s)}; }

QCoro::Task<Client::Challenge> Client::begin(QString email, QString password, std::optional<SavedLogin> saved,
                                             Cancel cancel) {
    return beginWith(std::move(email), std::move(password), std::move(saved), std::move(cancel));
}

QCoro::Task<Client::Challenge> Client::verify(QString email, QString challenge, QString code, bool remember,
                                              Cancel cancel) {
    // The challenge is sent as the "ticket" member, the same name under which joinOf sends an
    // invitation key.
    return verifyWith(std::move(email), std::move(challenge), std::move(code), remember, std::move(cancel));
}

QCoro::Task<Client::Resumed> Client::resume(SavedLogin saved, Cancel cancel) {
    return resumeWith(std::move(saved), std::move(cancel));
}

QCoro::Task<void> Client::logout(Cancel cancel) const { return logoutOf(*this, std::move(cancel)); }

QCoro::Task<QString> Client::email(Cancel cancel) const { return emailOf(*this, std::move(cancel)); }

QCoro::Task<qint64> Client::lifetime(LifetimeQuestion question, Cancel cancel) const {
    return lifetimeOf(*this, question, std::move(cancel));
}

QCoro::Task<QList<Project>> Client::list(Cancel cancel) const { return listOf(*this, std::move(cancel)); }

QCoro::Task<QString> Client::createProject(QString mode, QString name, Cancel cancel) const {
    return createOf(*this, std::move(mode), std::move(name), std::move(cancel));
}

QCoro::Task<std::optional<QString>> Client::joinProject(QString invitationKey, Cancel cancel) const {
    return joinOf(*this, std::move(invitationKey), std::move(cancel));
}

QCoro::Task<QList<ProjectMember>> Client::members(Project project, Cancel cancel) const {
    // Only the id goes on, as the "tenant" member. The coroutine holds its own copy, so project
    // may end with this call.
    return membersOf(*this, project.id, std::move(cancel));
}

QCoro::Task<void> Client::invite(QString email, Project project, Cancel cancel) const {
    return changeMember(*this, invitePath, std::move(email), project.id, std::move(cancel));
}

QCoro::Task<void> Client::revoke(QString email, Project project, Cancel cancel) const {
    return changeMember(*this, removePath, std::move(email), project.id, std::move(cancel));
}

} // namespace tl
