// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A status line: the model's message, wrapped, in plain text. A failure is drawn as one, in the failure
// colour with a symbol before it, and assistive technology hears "Error" as its description; an
// ordinary message reads as before (in the label's own tone), described as "Status".

#include "model/Model.h"

#include <QLabel>

namespace tl::screens {

class StatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit StatusLabel(QWidget *parent = nullptr);

    // Shows the model's status line, and follows it.
    void follow(Model &model);
    // Shows text, as a failure or not. The label's tone when it is not (theme::secondary) is the one
    // it had when it first showed a failure.
    void setStatus(const QString &text, bool failure);
    bool failure() const { return failed; }
    // What assistive technology hears as its description, for a message and for a failure.
    void setDescriptions(const QString &ordinary, const QString &failure);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void polishAgain();

    bool failed = false;
    QVariant ordinaryTone;
    QString ordinaryDescription;
    QString failureDescription;
};

} // namespace tl::screens
