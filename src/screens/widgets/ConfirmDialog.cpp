// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/ConfirmDialog.h"

#include "screens/shell/Brand.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tl::screens {

namespace {

constexpr int padding = 24;
constexpr int spacing = 12;
constexpr int textWidth = 300;

} // namespace

ConfirmDialog::ConfirmDialog(const QString &title, const QString &message, const QString &action, Kind kind,
                             QWidget *parent)
    : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    setAccessibleName(title);
    setAccessibleDescription(message);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding);
    outer->setSpacing(padding - 6);
    auto *mark = new BrandMark(this);
    outer->addWidget(mark, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(spacing);
    heading = make::heading(title, TextStyle::headline, this);
    heading->setWordWrap(true);
    body = make::text(message, this);
    for (QLabel *label : {heading, body})
        label->setFixedWidth(textWidth);
    column->addWidget(heading);
    column->addWidget(body);
    column->addSpacing(spacing);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(spacing);
    buttons->addStretch(1);
    cancel = new QPushButton(tr("Cancel"), this);
    act = new QPushButton(action, this);
    if (kind == Kind::destructive)
        theme::destructive(act);
    else
        theme::primary(act);
    buttons->addWidget(cancel);
    buttons->addWidget(act);
    column->addLayout(buttons);
    outer->addLayout(column);

    // Return cancels, as Escape does: a destructive action is chosen on purpose.
    for (QPushButton *button : {cancel, act})
        button->setAutoDefault(false);
    cancel->setDefault(true);
    cancel->setFocus();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(act, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(sizeHint());
}

QString ConfirmDialog::title() const { return heading->text(); }

QString ConfirmDialog::message() const { return body->text(); }

} // namespace tl::screens
