// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sharing form of the selected revision: the teammate chosen as recipient, the key pasted (their device
// ID, or the sender's signing key), whether the person confirmed these details, and the consent to an
// encrypted cloud copy of a credential. The pasted key is wiped when replaced and when the form goes.

#include "model/Property.h"

#include <QObject>
#include <QString>

namespace tl {

class SharingForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString peerKey READ peerKey WRITE setPeerKey NOTIFY peerKeyChanged)
    Q_PROPERTY(QString peer READ peer WRITE setPeer NOTIFY peerChanged)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY confirmedChanged)
    Q_PROPERTY(bool consent READ consent WRITE setConsent NOTIFY consentChanged)

public:
    SharingForm() = default;
    ~SharingForm() override;

    const QString &peerKey() const { return mPeerKey; }
    void setPeerKey(const QString &value) { assignSecret(this, mPeerKey, value, &SharingForm::peerKeyChanged); }
    const QString &peer() const { return mPeer; }
    void setPeer(const QString &value) { assign(this, mPeer, value, &SharingForm::peerChanged); }
    bool confirmed() const { return mConfirmed; }
    void setConfirmed(bool value) { assign(this, mConfirmed, value, &SharingForm::confirmedChanged); }
    bool consent() const { return mConsent; }
    void setConsent(bool value) { assign(this, mConsent, value, &SharingForm::consentChanged); }

Q_SIGNALS:
    void peerKeyChanged();
    void peerChanged();
    void confirmedChanged();
    void consentChanged();

private:
    QString mPeerKey;
    QString mPeer;
    bool mConfirmed = false;
    bool mConsent = false;
};

} // namespace tl
