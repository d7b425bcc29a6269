// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service client: one session (its bearer token) and every call the application makes to the
// service. A Client is a value; the base URL and the HTTP session are process-wide and set once.
//
// Every call takes a trailing Cancel; after each await the call checks it first (throwing Cancelled),
// then judges the answer. Refusals arrive as Client::ExpiredSession, Client::ExpiredChallenge or
// Problem with the user-facing text; transfer failures as SystemError; answers that do not match
// their record as DecodeError.

#include "client/Account.h"
#include "client/Directory.h"
#include "client/Protected.h"
#include "client/SavedLogin.h"
#include "platform/Cancel.h"
#include "platform/Http.h"
#include "vault/Asset.h"
#include "vault/Json.h"
#include "vault/Problem.h"
#include "vault/Text.h"
#include "vault/Vault.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tl {

inline constexpr Text sessionExpired{QT_TRANSLATE_NOOP("Tessaloom", "Session expired. Sign in again.")};
inline constexpr Text verificationExpired{QT_TRANSLATE_NOOP("Tessaloom", "Verification expired. Sign in again.")};

struct Client {
    // The bearer token; empty for the sign-in calls, which run without a session.
    QString token;

    // 401 to an "account/" call that carried a token.
    class ExpiredSession : public Failure {
    public:
        QString text() const override { return sessionExpired; }
    };
    // The service could not be reached (no connection, not HTTPS, an untrusted certificate); the
    // text names its address.
    class Unreachable : public Problem {
    public:
        using Problem::Problem;
    };
    // 403 to "account/verify".
    class ExpiredChallenge : public Failure {
    public:
        QString text() const override { return verificationExpired; }
    };

    // The answer of "account/login", "account/verify" and "account/resume". Every member is optional;
    // one of the wrong JSON type fails the decoding.
    struct Challenge {
        std::optional<QString> challenge; // the challenge of the code step
        std::optional<QString> qr;        // the authenticator is not set up yet
        std::optional<QString> token;
        std::optional<qint64> days;
        std::optional<qint64> idle; // minutes; none means 15
        std::optional<bool> admin;
        std::optional<bool> remembered;
        std::optional<QString> device;       // filled in by begin/verify from the cookies
        std::optional<QString> resumeCookie; // filled in by begin/verify from the cookies

        static Challenge fromJson(const json::Object &object);
        // The session this challenge grants. Refuses without a token or "admin"; for an administrator it
        // first logs the token out, then refuses.
        QCoro::Task<Client> member(Cancel cancel = {}) const;

        bool operator==(const Challenge &) const = default;
    };
    // The answer of "account/resume": the challenge it grants, and the session's lifetime, read from the
    // same answer only when asked for.
    struct Resumed {
        Challenge challenge;
        json::Object answer;
        // {"seconds": integer}: how long the session has left.
        qint64 seconds() const;
    };
    // What a lifetime question tells the service besides asking: nothing ("account/remaining"), or that
    // the person is at work ("account/activity").
    enum class LifetimeQuestion { remaining, activity };
    struct Created {
        QString id;
        static Created fromJson(const json::Object &object);
    };
    struct Joined {
        std::optional<QString> id;
        static Joined fromJson(const json::Object &object);
    };

    using Capture = std::function<void(std::optional<QString> device, std::optional<QString> session)>;

    // Process-wide settings. base() is empty until setBase; network() null until setNetwork.
    static QUrl base();
    // Validates with checkBase first.
    static void setBase(const QUrl &base);
    static HttpSession *network();
    static void setNetwork(HttpSession *session);
    // https, or plain http to a loopback address (127.0.0.0/8, ::1, localhost); the path ends with
    // "/v1/"; no user information, query or fragment. Throws Problem otherwise.
    static void checkBase(const QUrl &base);

    // One POST of body (compact JSON) to base() + path. Success is status 200 only: the body bytes,
    // after capture(device, session) when given and the answer carries Set-Cookie. saved is sent as
    // cookies on "account/login" and "account/resume" only.
    QCoro::Task<QByteArray> request(QString path, json::Object body = {}, std::optional<SavedLogin> saved = {},
                                    Capture capture = {}, Cancel cancel = {}) const;

    // The value of the cookie "__Host-tess-" + name in a Set-Cookie text (fields joined with ", "): its
    // name starts the text or a field, and its value is exactly length lower-case hex digits followed
    // directly by ";". nullopt when there is no such value.
    static std::optional<QString> value(QByteArrayView header, const QString &name, int length);

    // Account calls.
    static QCoro::Task<Challenge> begin(QString email, QString password, std::optional<SavedLogin> saved,
                                        Cancel cancel = {});
    static QCoro::Task<Challenge> verify(QString email, QString challenge, QString code, bool remember,
                                         Cancel cancel = {});
    // Resumes the remembered login saved carries (sent as its cookies).
    static QCoro::Task<Resumed> resume(SavedLogin saved, Cancel cancel = {});
    // The answer is ignored.
    QCoro::Task<void> logout(Cancel cancel = {}) const;
    // The signed-in person's e-mail address, as "account/me" tells.
    QCoro::Task<QString> email(Cancel cancel = {}) const;
    // The seconds the session has left.
    QCoro::Task<qint64> lifetime(LifetimeQuestion question, Cancel cancel = {}) const;
    // The person's projects in the service's order, without those of unknown storage modes.
    QCoro::Task<QList<Project>> list(Cancel cancel = {}) const;
    // The id of the new project.
    QCoro::Task<QString> createProject(QString mode, QString name, Cancel cancel = {}) const;
    // The id of the project joined, when the service names it.
    QCoro::Task<std::optional<QString>> joinProject(QString invitationKey, Cancel cancel = {}) const;
    // Owners first, then by e-mail in code-point order.
    QCoro::Task<QList<ProjectMember>> members(Project project, Cancel cancel = {}) const;
    QCoro::Task<void> invite(QString email, Project project, Cancel cancel = {}) const;
    QCoro::Task<void> revoke(QString email, Project project, Cancel cancel = {}) const;

    // Protected project calls. Identifiers are checked before any request.
    // Item ids equal to one of `known` (the local history) share its string.
    QCoro::Task<Status> status(QString project, Cancel cancel = {}, QList<Asset> known = {}) const;
    QCoro::Task<void> publish(const Vault &vault, const Asset &asset, Cancel cancel = {}) const;
    QCoro::Task<void> grant(const Vault &vault, const Asset &asset, QString recipient, QString device, bool revoke,
                            Cancel cancel = {}) const;
    // restore false: copies the stored box to the cloud and checks the echo; true: fetches the copy
    // and stores it. The storage policy is checked first.
    QCoro::Task<void> backup(const Vault &vault, const Asset &asset, bool restore, bool consent,
                             Cancel cancel = {}) const;
    // Receives the revision from its issuer, whose signing key the person verified.
    QCoro::Task<void> pull(const Vault &vault, const Asset &asset, QString verified, Cancel cancel = {}) const;
    // Delivers the revision to a teammate device waiting in pull.
    QCoro::Task<void> send(const Vault &vault, const Asset &asset, QString recipient, QString device,
                           Cancel cancel = {}) const;
    // POST to "protected/" + project + "/" + name with the asset fields and extra; the answer object.
    QCoro::Task<json::Object> action(const Vault &vault, QString name, const Asset &asset, json::Object extra,
                                     Cancel cancel = {}) const;

    // Project directory calls.
    // Decoded on a worker thread. An item id equal to one of `known` (the project's announced or stored
    // revisions) is that very string.
    QCoro::Task<ProjectDirectory> directory(QString project, Cancel cancel = {}, QList<Asset> known = {}) const;
    QCoro::Task<void> inviteMany(QString project, QStringList emails, bool contributor, Cancel cancel = {}) const;
    QCoro::Task<void> folder(QString project, QString name, Cancel cancel = {}) const;
    QCoro::Task<void> organize(QString project, QString target, QString name, QString scope, bool output,
                               Cancel cancel = {}) const;
    QCoro::Task<void> permission(QString project, QString scope, QString target, qint64 level,
                                 Cancel cancel = {}) const;
    // project empty: the general introduction.
    QCoro::Task<StarterPromptAnswer> starter(QString project, Cancel cancel = {}) const;
    // Sends body to "account/" + element with "tenant" added (replacing any such member); the answer is
    // not read.
    QCoro::Task<void> update(QString project, QString element, json::Object body, Cancel cancel = {}) const;

    bool operator==(const Client &) const = default;
};

} // namespace tl
