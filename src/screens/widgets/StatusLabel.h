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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool failed = false;
    QVariant ordinaryTone;
};

} // namespace tl::screens
