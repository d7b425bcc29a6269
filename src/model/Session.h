// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The signed-in session: the service client with its token, the person's projects, whether the session
// expired over unsaved edits, whether the login is remembered, and the deadline the service last gave
// with the times of the last lifetime question and expiry check.

#include "client/Account.h"
#include "client/Client.h"
#include "model/Property.h"
#include "platform/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace tl {

class Session : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool sessionExpired READ sessionExpired WRITE setSessionExpired NOTIFY sessionExpiredChanged)

public:
    Session() = default;

    const std::optional<Client> &client() const { return mClient; }
    void setClient(const std::optional<Client> &value) {
        if (!value || !mClient || value->token != mClient->token)
            mPersons.clear();
        assign(this, mClient, value, &Session::clientChanged);
    }
    bool sessionExpired() const { return mSessionExpired; }
    void setSessionExpired(bool value) { assign(this, mSessionExpired, value, &Session::sessionExpiredChanged); }
    const QList<Project> &projects() const { return mProjects; }
    void setProjects(const QList<Project> &value) { assign(this, mProjects, value, &Session::projectsChanged); }
    bool persistent() const { return mPersistent; }
    void setPersistent(bool value) { mPersistent = value; }
    Instant deadline() const { return mDeadline; }
    void setDeadline(Instant value) { mDeadline = value; }
    Instant lastDeadlineRequest() const { return mLastDeadlineRequest; }
    void setLastDeadlineRequest(Instant value) { mLastDeadlineRequest = value; }
    Instant lastCheck() const { return mLastCheck; }
    void setLastCheck(Instant value) { mLastCheck = value; }
    // The person a verified status of this project named in this session; nullopt when none did. A
    // person's identifier does not change within a session, so opening the project again can read its
    // store before the service answers. Another session (another token, or none) forgets them all.
    std::optional<QString> person(const QString &project) const {
        const auto found = mPersons.constFind(project);
        return found == mPersons.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    void setPerson(const QString &project, const QString &person) { mPersons.insert(project, person); }

Q_SIGNALS:
    void clientChanged();
    void sessionExpiredChanged();
    void projectsChanged();

private:
    std::optional<Client> mClient;
    bool mSessionExpired = false;
    QList<Project> mProjects;
    bool mPersistent = false;
    Instant mDeadline = distantFuture;
    Instant mLastDeadlineRequest = distantPast;
    Instant mLastCheck = distantPast;
    QHash<QString, QString> mPersons; // project id → person id
};

} // namespace tl
