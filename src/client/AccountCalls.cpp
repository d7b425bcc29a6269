// The account calls: sign-in, the session's own calls, projects and their members.

#include "Client.h"

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tl {

namespace {

const QString signInAgain = u"Please sign in again."_s;
const QString administratorRefused = u"Use your team account here. Platform administrators sign in online."_s;

json::Array parseArray(const QByteArray &bytes) {
    const json::Value value = json::parse(bytes);
    return value.toArray();
}

// Code-point order, so that text outside the Basic Multilingual Plane sorts after U+FFFF.
bool codePointsBefore(const QString &a, const QString &b) {
    const auto left = a.toUcs4();
    const auto right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QCoro::Task<Client::Challenge> beginWith(QString email, QString password, std::optional<SavedLogin> saved,
                                         Cancel cancel) {
    auto session = std::make_shared<std::optional<QString>>();
    const QByteArray answer = co_await Client{}.request(
        u"account/login"_s, {{u"email"_s, email}, {u"password"_s, password}}, saved,
        [session](std::optional<QString>, std::optional<QString> value) { *session = std::move(value); }, cancel);
    Client::Challenge challenge = Client::Challenge::fromJson(json::parseObject(answer));
    if (challenge.remembered == true) {
        challenge.device = saved ? std::optional<QString>(saved->device) : std::nullopt;
        challenge.resumeCookie = *session;
    }
    co_return challenge;
}

QCoro::Task<Client::Challenge> verifyWith(QString email, QString ticket, QString code, bool remember, Cancel cancel) {
    auto kept = std::make_shared<std::pair<std::optional<QString>, std::optional<QString>>>();
    const QByteArray answer = co_await Client{}.request(
        u"account/verify"_s,
        {{u"email"_s, email}, {u"ticket"_s, ticket}, {u"code"_s, code}, {u"remember"_s, remember}}, std::nullopt,
        [kept](std::optional<QString> device, std::optional<QString> session) {
            *kept = {std::move(device), std::move(session)};
        },
        cancel);
    Client::Challenge challenge = Client::Challenge::fromJson(json::parseObject(answer));
    challenge.device = kept->first;
    challenge.resumeCookie = kept->second;
    co_return challenge;
}

QCoro::Task<Client> memberOf(Client::Challenge challenge, Cancel cancel) {
    if (!challenge.token || !challenge.admin)
        throw Problem(signInAgain);
    const Client client{*challenge.token};
    if (!*challenge.admin)
        co_return client;
    try {
        co_await client.logout(cancel);
    } catch (...) {
        // The outcome of this logout does not change the refusal.
    }
    throw Problem(administratorRefused);
}

QCoro::Task<void> logoutOf(Client client, Cancel cancel) {
    co_await client.request(u"account/logout"_s, {}, std::nullopt, {}, cancel);
}

QCoro::Task<QList<Workspace>> listOf(Client client, Cancel cancel) {
    const QByteArray answer = co_await client.request(u"account/workspaces"_s, {}, std::nullopt, {}, cancel);
    QList<Workspace> all;
    for (const auto &entry : parseArray(answer))
        all.append(Workspace::fromJson(entry.toObject()));
    QList<Workspace> shown;
    for (const auto &workspace : all)
        if (knownStorage(workspace.storage))
            shown.append(workspace);
    co_return shown;
}

QCoro::Task<QString> createOf(Client client, QString mode, QString name, Cancel cancel) {
    json::Object body{{u"storage"_s, mode}};
    body.set(mode == storageLegacy ? u"name"_s : u"project_label"_s, name);
    const QByteArray answer = co_await client.request(u"account/create"_s, body, std::nullopt, {}, cancel);
    co_return Client::Created::fromJson(json::parseObject(answer)).id;
}

QCoro::Task<std::optional<QString>> joinOf(Client client, QString ticket, Cancel cancel) {
    const QByteArray answer =
        co_await client.request(u"account/accept"_s, {{u"ticket"_s, ticket}}, std::nullopt, {}, cancel);
    co_return Client::Joined::fromJson(json::parseObject(answer)).id;
}

QCoro::Task<QList<WorkspaceMember>> membersOf(Client client, QString tenant, Cancel cancel) {
    const QByteArray answer =
        co_await client.request(u"account/members"_s, {{u"tenant"_s, tenant}}, std::nullopt, {}, cancel);
    QList<WorkspaceMember> members;
    for (const auto &entry : parseArray(answer))
        members.append(WorkspaceMember::fromJson(entry.toObject()));
    std::stable_sort(members.begin(), members.end(), [](const WorkspaceMember &a, const WorkspaceMember &b) {
        if (a.owner != b.owner)
            return a.owner;
        return codePointsBefore(a.email, b.email);
    });
    co_return members;
}

QCoro::Task<void> changeMember(Client client, QString path, QString email, QString tenant, Cancel cancel) {
    co_await client.request(path, {{u"tenant"_s, tenant}, {u"email"_s, email}}, std::nullopt, {}, cancel);
}

} // namespace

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

QCoro::Task<Client> Client::Challenge::member(Cancel cancel) const { return memberOf(*this, std::move(cancel)); }

Client::Created Client::Created::fromJson(const json::Object &object) { return {object.string(u"id"_s)}; }

Client::Joined Client::Joined::fromJson(const json::Object &object) { return {object.optionalString(u"id"_s)}; }

QCoro::Task<Client::Challenge> Client::begin(QString email, QString password, std::optional<SavedLogin> saved,
                                             Cancel cancel) {
    return beginWith(std::move(email), std::move(password), std::move(saved), std::move(cancel));
}

QCoro::Task<Client::Challenge> Client::verify(QString email, QString ticket, QString code, bool remember,
                                              Cancel cancel) {
    return verifyWith(std::move(email), std::move(ticket), std::move(code), remember, std::move(cancel));
}

QCoro::Task<void> Client::logout(Cancel cancel) const { return logoutOf(*this, std::move(cancel)); }

QCoro::Task<QList<Workspace>> Client::list(Cancel cancel) const { return listOf(*this, std::move(cancel)); }

QCoro::Task<QString> Client::createWorkspace(QString mode, QString name, Cancel cancel) const {
    return createOf(*this, std::move(mode), std::move(name), std::move(cancel));
}

QCoro::Task<std::optional<QString>> Client::joinWorkspace(QString ticket, Cancel cancel) const {
    return joinOf(*this, std::move(ticket), std::move(cancel));
}

QCoro::Task<QList<WorkspaceMember>> Client::members(Workspace project, Cancel cancel) const {
    return membersOf(*this, project.id, std::move(cancel));
}

QCoro::Task<void> Client::invite(QString email, Workspace project, Cancel cancel) const {
    return changeMember(*this, u"account/invite"_s, std::move(email), project.id, std::move(cancel));
}

QCoro::Task<void> Client::revoke(QString email, Workspace project, Cancel cancel) const {
    return changeMember(*this, u"account/remove"_s, std::move(email), project.id, std::move(cancel));
}

} // namespace tl
