// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/home/JoinPage.h"

#include "screens/home/ProjectHome.h"
#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
// Builds the page for joining a project: a form of fixed width, held in the middle by stretches,
// with a key field and a button. The typed key goes to project home through setInvitationKey, and
// invitationKeyChanged updates the field and the button in turn. The address in the request to a
// teammate comes from the model's sign-in form instead. Both objects are captured by reference and
// must outlive the bindings.
constexpr int formSpacing = 18;
constexpr int joinWidth = 390;
constexpr int joinBottom = 55;
} // namespace

JoinPage::JoinPage(ProjectHome &home, Model &model, QWidget *parent) : QWidget(parent) {
    setObjectName(u"joinPage"_s);
    auto *form = new QWidget(this);
    form->setFixedWidth(joinWidth);
    auto *column = new QVBoxLayout(form);
    // Space below the button inside the form, which raises the visible part by about half of
    // joinBottom.
    column->setContentsMargins(0, 0, 0, joinBottom);
    column->setSpacing(formSpacing);

    auto *image = new QLabel(form);
    const int size = QFontMetrics(theme::font(TextStyle::largeTitle)).height();
    image->setPixmap(
        icons::pixmap(u"envelope.open", theme::accentText(home.palette()), size, home.devicePixelRatioF()));
    column->addWidget(image);
    column->addWidget(make::heading(tr("Join a project"), TextStyle::largeTitle, form));
    QLabel *ask = make::text(QString(), form);
    // The address is put in through %1, so a translation can place it wherever its sentence needs
    // it.
    bind::text(ask, {&model.form(), &SignInForm::emailChanged},
               [&model] { return tr("Ask a teammate for an invitation key sent to %1.").arg(model.form().email()); });
    column->addWidget(ask);
    QLineEdit *key = make::keyField(tr("Invitation key"), form);
    bind::field(
        key, {&home, &ProjectHome::invitationKeyChanged}, [&home] { return home.invitationKey(); },
        [&home](const QString &text) { home.setInvitationKey(text); });
    column->addWidget(key);
    QPushButton *join = make::primaryButton(tr("Join project"), form);
    // The key is trimmed for this test alone, so that blanks don't enable the button.
    bind::enabled(join, {&home, &ProjectHome::invitationKeyChanged},
                  [&home] { return !home.invitationKey().trimmed().isEmpty(); });
    connect(join, &QPushButton::clicked, &home, &ProjectHome::joinProject);
    theme::setDefaultAction(this, join);
    column->addWidget(join, 0, Qt::AlignLeft);

    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(form);
    across->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(1);
}

} // namespace tl::screens
