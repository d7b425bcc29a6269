// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one observable state object of the application. Every screen reads its properties and calls its
// operations; every operation writes its results back into it, including the one status line, message.
//
// Failing asynchronous operations are started through run(), which gives each its own Cancel; lock()
// cancels it (aborting an in-flight request) and renews generation, after which the old operation can
// no longer write message or busy. Operations take the Cancel as their last parameter and call
// cancel.check() after each await before they store anything.

#include "client/Account.h"
#include "client/Client.h"
#include "client/Protected.h"
#include "client/SavedLogin.h"
#include "model/Keys.h"
#include "model/Opening.h"
#include "platform/Cancel.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Words.h"
#include "vault/Asset.h"
#include "vault/Json.h"
#include "vault/Vault.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tl {

class FolderSelection;

inline const QString workingText = QStringLiteral("Working…");
inline const QString lockedText = QStringLiteral("Locked. Choose a project to reopen.");
inline const QString sessionExpiredText = sessionExpired; // client/Client.h
inline const QString scanQrText = QStringLiteral("Sign in on the website to scan your QR code, then return here.");
inline const QString enterCodeText = QStringLiteral("Enter your six-digit code within five minutes.");
inline const QString sixDigitsText = QStringLiteral("Enter six digits.");
inline const QString notRememberedText = systemWords(u"Couldn’t remember this Mac. Sign in again next time.");
inline const QString signInToContinueText = QStringLiteral("Sign in to continue.");
inline const QString localAuthenticationText = QStringLiteral("Local authentication required.");
// Shown for a failure that is neither ours nor the platform's described one.
inline const QString unexpectedFailureText = QStringLiteral("The operation failed unexpectedly.");

inline const QString actionRemaining = QStringLiteral("remaining");
inline const QString actionActivity = QStringLiteral("activity");

class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool remember READ remember WRITE setRemember NOTIFY rememberChanged)
    Q_PROPERTY(int days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(bool needsSetup READ needsSetup WRITE setNeedsSetup NOTIFY needsSetupChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool detailsVisible READ detailsVisible WRITE setDetailsVisible NOTIFY detailsVisibleChanged)
    Q_PROPERTY(bool sessionExpired READ sessionExpired WRITE setSessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString peerKey READ peerKey WRITE setPeerKey NOTIFY peerKeyChanged)
    Q_PROPERTY(QString peer READ peer WRITE setPeer NOTIFY peerChanged)
    Q_PROPERTY(bool reveal READ reveal WRITE setReveal NOTIFY revealChanged)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY confirmedChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)
    Q_PROPERTY(bool dirty READ dirty WRITE setDirty NOTIFY dirtyChanged)

public:
    using Operation = std::function<QCoro::Task<void>(Cancel)>;
    using Fetch = std::function<QCoro::Task<QList<Project>>(Cancel)>;

    static constexpr int defaultIdleMinutes = 15;
    static constexpr int secondsPerMinute = 60;

    // {"seconds": integer}: how long the session has left.
    struct Lifetime {
        qint64 seconds = 0;
        static Lifetime decode(QByteArrayView json);
    };
    // {"email": string}: the signed-in person, as "account/me" tells.
    struct Profile {
        QString email;
        static Profile decode(QByteArrayView json);
    };

    // Touches nothing: no file, key store, network, observer or timer.
    explicit Model(Platform &platform, QObject *parent = nullptr);
    ~Model() override;

    Platform &platform() const { return host; }
    Keys keys() const { return Keys(host.keyStore()); }
    LoginStore logins() const { return LoginStore(host.keyStore(), host.preferences()); }
    Instant now() const { return host.clock().now(); }

    // Properties, in the order of the model's table.
    const QString &email() const { return mEmail; }
    void setEmail(const QString &value);
    const std::optional<QString> &challenge() const { return mChallenge; }
    void setChallenge(const std::optional<QString> &value);
    bool remember() const { return mRemember; }
    void setRemember(bool value);
    int days() const { return mDays; }
    void setDays(int value);
    bool persistent() const { return mPersistent; }
    void setPersistent(bool value) { mPersistent = value; }
    bool needsSetup() const { return mNeedsSetup; }
    void setNeedsSetup(bool value);
    const QString &password() const { return mPassword; }
    void setPassword(const QString &value);
    const QString &code() const { return mCode; }
    void setCode(const QString &value);
    const QString &message() const { return mMessage; }
    void setMessage(const QString &value);
    const QList<Project> &projects() const { return mProjects; }
    void setProjects(const QList<Project> &value);
    const std::optional<Project> &selected() const { return mSelected; }
    void setSelected(const std::optional<Project> &value);
    bool detailsVisible() const { return mDetailsVisible; }
    void setDetailsVisible(bool value);
    const std::optional<Status> &state() const { return mState; }
    void setState(const std::optional<Status> &value);
    const std::optional<Client> &client() const { return mClient; }
    void setClient(const std::optional<Client> &value);
    bool sessionExpired() const { return mSessionExpired; }
    void setSessionExpired(bool value);
    const std::optional<Vault> &vault() const { return mVault; }
    void setVault(const std::optional<Vault> &value);
    const Opening &opening() const { return mOpening; }
    void setOpening(const Opening &value);
    const QString &title() const { return mTitle; }
    void setTitle(const QString &value);
    const QString &body() const { return mBody; }
    void setBody(const QString &value);
    const QString &kind() const { return mKind; }
    void setKind(const QString &value);
    const std::shared_ptr<FolderSelection> &folder() const { return mFolder; }
    void setFolder(const std::shared_ptr<FolderSelection> &value);
    const QString &peerKey() const { return mPeerKey; }
    void setPeerKey(const QString &value);
    const QString &peer() const { return mPeer; }
    void setPeer(const QString &value);
    const std::optional<Asset> &selectedItem() const { return mSelectedItem; }
    void setSelectedItem(const std::optional<Asset> &value);
    const QList<Asset> &local() const { return mLocal; }
    void setLocal(const QList<Asset> &value);
    bool reveal() const { return mReveal; }
    void setReveal(bool value);
    bool confirmed() const { return mConfirmed; }
    void setConfirmed(bool value);
    bool busy() const { return mBusy; }
    void setBusy(bool value);
    bool consent() const { return mConsent; }
    void setConsent(bool value);
    bool dirty() const { return mDirty; }
    void setDirty(bool value);
    const std::optional<Cancel> &operation() const { return mOperation; }
    const QUuid &generation() const { return mGeneration; }
    Instant deadline() const { return mDeadline; }
    void setDeadline(Instant value) { mDeadline = value; }
    Instant lastDeadlineRequest() const { return mLastDeadlineRequest; }
    void setLastDeadlineRequest(Instant value) { mLastDeadlineRequest = value; }
    Instant lastCheck() const { return mLastCheck; }
    void setLastCheck(Instant value) { mLastCheck = value; }

    // The key-store account of the selected project's key: project id, ".", the status's person (each
    // empty when absent).
    QString keyID() const;

    // The single operation: ignored while busy; failures become message; returns at once.
    void run(Operation operation);
    // Resets the editor layer.
    void clear();
    // Closes the project, resets the editor and the sign-in step, cancels the running operation.
    void lock();
    // <application support>/Tessaloom/Stores (not created here); the platform's error passes through.
    QString stores() const;
    // Selects project for its details, unless a project is selected or it is web-only.
    void showDetails(const Project &project);

    // Sign-in and session resume.
    QCoro::Task<void> signIn(Cancel cancel);
    QCoro::Task<void> enter(Client::Challenge challenge, Cancel cancel);
    QCoro::Task<void> resume(SavedLogin saved, Cancel cancel);
    QCoro::Task<void> loadProjects(Client forClient, Fetch fetch, Cancel cancel);
    void signout(bool closing);
    // At launch: resumes a remembered session whose marker matches, through run. True when started.
    bool launch();

    // Session lifetime. updateDeadline never fails; it is a side task that lock() does not cancel.
    QCoro::Task<void> updateDeadline(Client forClient, QString action);
    void checkExpiry();
    // Owner authentication; Problem(localAuthenticationText) when refused.
    QCoro::Task<void> authenticate(QString reason, Cancel cancel);

Q_SIGNALS:
    void emailChanged();
    void challengeChanged();
    void rememberChanged();
    void daysChanged();
    void needsSetupChanged();
    void passwordChanged();
    void codeChanged();
    void messageChanged();
    void projectsChanged();
    void selectedChanged();
    void detailsVisibleChanged();
    void stateChanged();
    void clientChanged();
    void sessionExpiredChanged();
    void vaultChanged();
    void openingChanged();
    void titleChanged();
    void bodyChanged();
    void kindChanged();
    void folderChanged();
    void peerKeyChanged();
    void peerChanged();
    void selectedItemChanged();
    void localChanged();
    void revealChanged();
    void confirmedChanged();
    void busyChanged();
    void consentChanged();
    void dirtyChanged();
    // generation is a plain property; lock() announces its renewal, after the resets it performs.
    void generationChanged();

private:
    template <typename T>
    void change(T &member, const T &value, void (Model::*signal)());
    // change() for a text that holds a secret: the value it replaces is wiped.
    void changeSecret(QString &member, const QString &value, void (Model::*signal)());

    QCoro::Task<void> perform(Operation operation, Cancel cancel, QUuid generation);
    QCoro::Task<void> launchResume(SavedLogin saved, Cancel cancel);
    QCoro::Task<void> codeStep(Cancel cancel);
    QCoro::Task<void> passwordStep(Cancel cancel);
    static QCoro::Task<void> logout(Client old);
    QCoro::Task<void> listProjects(Client forClient, Cancel cancel);
    bool holds(const Client &forClient) const;

    Platform &host;
    // Shared with running coroutines, which check it after each await before touching the model.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Cancels the lifetime requests when the model goes away.
    Cancel sideTasks;
    // Counts lifetime questions, so that of two sent at the same instant only the later one counts.
    quint64 deadlineQuestions = 0;

    QString mEmail;
    std::optional<QString> mChallenge;
    bool mRemember = false;
    int mDays = 0;
    bool mPersistent = false;
    bool mNeedsSetup = false;
    QString mPassword;
    QString mCode;
    QString mMessage;
    QList<Project> mProjects;
    std::optional<Project> mSelected;
    bool mDetailsVisible = true;
    std::optional<Status> mState;
    std::optional<Client> mClient;
    bool mSessionExpired = false;
    std::optional<Vault> mVault;
    Opening mOpening;
    QString mTitle;
    QString mBody;
    QString mKind = kindNote;
    std::shared_ptr<FolderSelection> mFolder;
    QString mPeerKey;
    QString mPeer;
    std::optional<Asset> mSelectedItem;
    QList<Asset> mLocal;
    bool mReveal = false;
    bool mConfirmed = false;
    bool mBusy = false;
    bool mConsent = false;
    bool mDirty = false;
    std::optional<Cancel> mOperation;
    QUuid mGeneration = QUuid::createUuid();
    Instant mDeadline = distantFuture;
    Instant mLastDeadlineRequest = distantPast;
    Instant mLastCheck = distantPast;
};

// from + amount × unit seconds, saturated at the distant past and future.
Instant later(Instant from, qint64 amount, qint64 unit = 1);

// Asks the machine's owner to authenticate, showing reason. A refusal fails with
// Problem(localAuthenticationText); platform errors pass through; cancellation is checked after.
QCoro::Task<void> authenticate(OwnerAuth &auth, QString reason, Cancel cancel);

} // namespace tl
