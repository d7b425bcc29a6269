// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application's observable state, behind one model: its own properties (the one status line,
// message; the running operation; the selected project and what is open of it), and its parts, each a
// small object that the screens bind to: the sign-in form, the session, the draft in the editor and the
// sharing form. Every screen reads them and calls the model's operations; every operation writes its
// results back into them.
//
// Failing asynchronous operations are started through run(), which gives each its own Cancel; lock()
// cancels it (aborting an in-flight request) and renews generation, after which the old operation can
// no longer write message or busy. Operations take the Cancel as their last parameter and call
// cancel.check() after each await before they store anything.

#include "client/Account.h"
#include "client/Client.h"
#include "client/Protected.h"
#include "client/SavedLogin.h"
#include "model/Copier.h"
#include "model/Draft.h"
#include "model/Keys.h"
#include "model/Opening.h"
#include "model/Session.h"
#include "model/SharingForm.h"
#include "model/SignInForm.h"
#include "platform/Cancel.h"
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "platform/MachineTexts.h"
#include "platform/Platform.h"
#include "vault/Asset.h"
#include "vault/Json.h"
#include "vault/Text.h"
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

inline constexpr Text workingText{QT_TRANSLATE_NOOP("Tessaloom", "Working…")};
inline constexpr Text lockedText{QT_TRANSLATE_NOOP("Tessaloom", "Locked. Choose a project to reopen.")};
inline constexpr Text sessionExpiredText = sessionExpired; // client/Client.h
inline constexpr Text scanQrText{
    QT_TRANSLATE_NOOP("Tessaloom", "Sign in on the website to scan your QR code, then return here.")};
inline constexpr Text enterCodeText{QT_TRANSLATE_NOOP("Tessaloom", "Enter your six-digit code within five minutes.")};
inline constexpr Text sixDigitsText{QT_TRANSLATE_NOOP("Tessaloom", "Enter six digits.")};
inline constexpr Text signInToContinueText{QT_TRANSLATE_NOOP("Tessaloom", "Sign in to continue.")};
inline constexpr Text localAuthenticationText{QT_TRANSLATE_NOOP("Tessaloom", "Local authentication required.")};
// Shown for a failure that is neither ours nor the platform's described one.
inline constexpr Text unexpectedFailureText{QT_TRANSLATE_NOOP("Tessaloom", "The operation failed unexpectedly.")};

class Model : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY messageChanged)
    Q_PROPERTY(QString checked READ checked NOTIFY checkedChanged)
    Q_PROPERTY(bool detailsVisible READ detailsVisible WRITE setDetailsVisible NOTIFY detailsVisibleChanged)
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY busyChanged)

public:
    using Operation = std::function<QCoro::Task<void>(Cancel)>;
    using Fetch = std::function<QCoro::Task<QList<Project>>(Cancel)>;

    static constexpr int defaultIdleMinutes = 15;
    static constexpr int secondsPerMinute = 60;

    // Touches nothing: no file, key store, network, observer or timer.
    explicit Model(Platform &platform, QObject *parent = nullptr);
    ~Model() override;

    Platform &platform() const { return host; }
    Keys keys() const { return Keys(host.keyStore()); }
    LoginStore logins() const { return LoginStore(host.keyStore(), host.preferences()); }
    Instant now() const { return host.clock().now(); }

    // The parts the screens bind to.
    SignInForm &form() { return mForm; }
    const SignInForm &form() const { return mForm; }
    Session &session() { return mSession; }
    const Session &session() const { return mSession; }
    Draft &draft() { return mDraft; }
    const Draft &draft() const { return mDraft; }
    SharingForm &sharing() { return mSharing; }
    const SharingForm &sharing() const { return mSharing; }
    // The clipboard's copies of this window or command; a pending one is cleared when the model locks.
    Copier &copier() { return mCopier; }

    // The model's own properties: the status line, the running operation, and the selected project.
    const QString &message() const { return mMessage; }
    // An ordinary message: a result, a hint.
    void setMessage(const QString &value);
    // The message says what failed; the screens draw it as a failure.
    bool failed() const { return mFailed; }
    void fail(const QString &failure);
    // The quiet caption beside Refresh: when the open project was last checked ("Checked at …"), or
    // why the automatic check failed (checkFailed). The status line is left to the person's actions.
    const QString &checked() const { return mChecked; }
    bool checkFailed() const { return mCheckFailed; }
    void setChecked(const QString &value, bool failure = false);
    const std::optional<Project> &selected() const { return mSelected; }
    void setSelected(const std::optional<Project> &value);
    bool detailsVisible() const { return mDetailsVisible; }
    void setDetailsVisible(bool value);
    const std::optional<Status> &state() const { return mState; }
    void setState(const std::optional<Status> &value);
    // Points the status's item ids at the equal strings of these revisions: the same texts, one copy of
    // each between the two, so there is no change to announce.
    void shareStateItems(const QList<Asset> &revisions);
    const std::optional<Vault> &vault() const { return mVault; }
    void setVault(const std::optional<Vault> &value);
    const Opening &opening() const { return mOpening; }
    void setOpening(const Opening &value);
    const QList<Asset> &local() const { return mLocal; }
    void setLocal(const QList<Asset> &value);
    bool busy() const { return mBusy; }
    void setBusy(bool value);
    const std::optional<Cancel> &operation() const { return mOperation; }
    const QUuid &generation() const { return mGeneration; }

    // The key-store account of the selected project's key: project id, ".", the status's person (each
    // empty when absent).
    QString keyID() const;

    // The single operation: ignored while busy; failures become message; returns at once. A check
    // running in the background is cancelled first: the person's operation goes before it.
    void run(Operation operation);
    // A check the person did not ask for (the open project's periodic refresh), run while no operation
    // is: the window stays as it is, neither busy nor saying it works, and the status line keeps its
    // message (the check's own result and its failure go to checked); run() cancels it. Ignored while
    // busy or while another check runs. A session that expired meanwhile signs out as under run().
    void runInBackground(Operation operation);
    bool checking() const { return mBackground.has_value(); }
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
    QCoro::Task<void> updateDeadline(Client forClient, Client::LifetimeQuestion question);
    void checkExpiry();
    // Owner authentication; Problem(localAuthenticationText) when refused.
    QCoro::Task<void> authenticate(QString reason, Cancel cancel);

Q_SIGNALS:
    void messageChanged();
    void checkedChanged();
    void selectedChanged();
    void detailsVisibleChanged();
    void stateChanged();
    void vaultChanged();
    void openingChanged();
    void localChanged();
    void busyChanged();
    // generation is a plain property; lock() announces its renewal, after the resets it performs.
    void generationChanged();

private:
    QCoro::Task<void> perform(Operation operation, Cancel cancel, QUuid generation);
    QCoro::Task<void> check(Operation operation, Cancel cancel, QUuid generation);
    // An operation found the session expired: signed out, and said so.
    void expire();
    QCoro::Task<void> launchResume(SavedLogin saved, Cancel cancel);
    QCoro::Task<void> codeStep(Cancel cancel);
    QCoro::Task<void> passwordStep(Cancel cancel);
    static QCoro::Task<void> logout(Client old);
    QCoro::Task<void> listProjects(Client forClient, Cancel cancel);
    bool holds(const Client &forClient) const;

    Platform &host;
    // Watched by running coroutines after each await before they touch the model.
    Guard guard;
    // Cancels the lifetime requests when the model goes away.
    Cancel sideTasks;
    // Counts lifetime questions, so that of two sent at the same instant only the later one counts.
    quint64 deadlineQuestions = 0;

    SignInForm mForm;
    Session mSession;
    Draft mDraft;
    SharingForm mSharing;
    Copier mCopier;
    QString mMessage;
    bool mFailed = false;
    QString mChecked;
    bool mCheckFailed = false;
    std::optional<Project> mSelected;
    bool mDetailsVisible = true;
    std::optional<Status> mState;
    std::optional<Vault> mVault;
    Opening mOpening;
    QList<Asset> mLocal;
    bool mBusy = false;
    std::optional<Cancel> mOperation;
    std::optional<Cancel> mBackground;
    QUuid mGeneration = QUuid::createUuid();
};

// from + amount × unit seconds, saturated at the distant past and future.
Instant later(Instant from, qint64 amount, qint64 unit = 1);

// Asks the machine's owner to authenticate, showing reason. A refusal fails with
// Problem(localAuthenticationText); platform errors pass through; cancellation is checked after.
QCoro::Task<void> authenticate(OwnerAuth &auth, QString reason, Cancel cancel);

} // namespace tl
