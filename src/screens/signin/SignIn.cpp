// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/signin/SignIn.h"

#include "platform/MachineTexts.h"
#include "screens/shell/Brand.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/Spinner.h"
#include "screens/widgets/StatusLabel.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Builds a centred card whose two faces both exist from the start and swap by visibility as the
// form's challenge comes and goes. What the user types goes through bindings into the model's
// form, so start() hands over no values and only runs the model's signIn. While the model is busy
// the controls are disabled and a spinner replaces the message. When the challenge changes, the
// work ends or the screen is shown, focusFace() puts the keyboard where input is needed. The model
// is held by reference and must outlive the screen.
constexpr int cardWidth = 350;
constexpr int cardPadding = 38;
constexpr int spacing = 16;
constexpr double shadowOpacity = 0.07;
constexpr int shadowRadius = 18;
constexpr int shadowOffset = 6;

// A link that assistive technology names by its text.
QPushButton *namedLink(const QString &text, QWidget *parent) {
    QPushButton *button = make::link(text, parent);
    button->setAccessibleName(text);
    return button;
}

} // namespace

// Exactly 1 takes the singular text and every other number the plural one, so 30 gives the plural
// text with 30 filled in. A 0 would read as plural too, but the code face hides its check box
// below 1.
QString rememberLabel(int days) { return (days == 1 ? rememberDayText : rememberDaysText).arg(days); }

// In this body the bare names model and page are the parameters, not the members. The parameter
// page has been moved from by then, so code added here must use this->page.
SignIn::SignIn(Model &model, AccountPage page, QWidget *parent) : QWidget(parent), model(model), page(std::move(page)) {
    auto *card = new QWidget(this);
    card->setObjectName(u"signInCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    theme::setRole(card, style::Role::card);
    card->setFixedWidth(cardWidth);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(theme::withOpacity(Qt::black, shadowOpacity));
    // The blur is twice the constant: 2 * 18 = 36.
    shadow->setBlurRadius(2 * shadowRadius);
    shadow->setOffset(0, shadowOffset);
    card->setGraphicsEffect(shadow);

    // Everything but the status line, disabled together while busy.
    auto *controls = new QWidget(card);
    auto *column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto *header = new QHBoxLayout;
    header->addWidget(new BrandMark(controls));
    header->addStretch(1);
    header->addWidget(new BuildLabel(controls), 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *title = new QLabel(controls);
    title->setWordWrap(true);
    theme::text(title, TextStyle::largeTitle, QFont::Bold);
    title->setObjectName(u"signInTitle"_s);
    // Capturing the reference parameter by reference binds to the Model itself, so the lambda
    // stays valid after the constructor has returned.
    bind::text(title, {&model.form(), &SignInForm::challengeChanged},
               [&model] { return model.form().challenge() ? verifyTitle : signInTitle; });
    column->addWidget(title);

    // Both faces start as children of this screen; adding them to the column moves them under
    // controls, which is what lets one binding disable them together.
    password = passwordFace();
    code = codeFace();
    column->addWidget(password);
    column->addWidget(code);
    // The two visibility conditions are exact opposites and follow the same signal. Keep them so,
    // or both faces or neither could show.
    bind::visible(password, {&model.form(), &SignInForm::challengeChanged},
                  [&model] { return !model.form().challenge(); });
    bind::visible(code, {&model.form(), &SignInForm::challengeChanged},
                  [&model] { return model.form().challenge().has_value(); });
    // Disabling a widget in Qt disables its children and takes the focus from them, which is why
    // the busyChanged handler below has to give it back.
    bind::enabled(controls, {&model, &Model::busyChanged}, [&model] { return !model.busy(); });

    // The status line: the progress indicator while busy, else the message.
    auto *status = new QHBoxLayout;
    status->setSpacing(8);
    auto *spinner = new Spinner(card);
    auto *message = new StatusLabel(card);
    message->setObjectName(u"signInMessage"_s);
    theme::secondary(message);
    bind::visible(spinner, {&model, &Model::busyChanged}, [&model] { return model.busy(); });
    message->follow(model);
    // The condition reads two properties, so it follows both signals. Idle with an empty message,
    // neither spinner nor message shows.
    bind::visible(message, {&model, &Model::busyChanged, &Model::messageChanged},
                  [&model] { return !model.busy() && !model.message().isEmpty(); });
    status->addWidget(spinner, 0, Qt::AlignTop);
    status->addWidget(message, 1);

    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    cardLayout->setSpacing(spacing);
    cardLayout->addWidget(controls);
    cardLayout->addLayout(status);

    // Centred in the window.
    // Centred in the window. Stretches, not an alignment: an aligned item would get the height of its
    // size hint, not the height its wrapped texts need at the card's width.
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(card);
    across->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addLayout(across);
    outer->addStretch(1);

    // A face that appears, or controls that come back after a request, take the keyboard again.
    connect(&model.form(), &SignInForm::challengeChanged, this,
            [this] { QTimer::singleShot(0, this, &SignIn::focusFace); });
    // Acts only when work ends, since disabled controls can't take focus. The zero timer lets the
    // other busyChanged handlers finish first, among them the one that enables the controls, and
    // having this as its context it is dropped if the screen is destroyed.
    connect(&model, &Model::busyChanged, this, [this] {
        if (!this->model.busy())
            QTimer::singleShot(0, this, &SignIn::focusFace);
    });
}

// Sets emailField and passwordField for focusFace() and returns the face for the constructor to
// place. The lambdas capture this and so use the members, not the constructor's parameters.
QWidget *SignIn::passwordFace() {
    auto *face = new QWidget(this);
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    emailField = make::field(tr("Email"), face);
    emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // The form holds the address, not the widget; the label on the code face reads the same value.
    bind::field(
        emailField, {&model.form(), &SignInForm::emailChanged}, [this] { return model.form().email(); },
        [this](const QString &text) { model.form().setEmail(text); });
    passwordField = make::secretField(tr("Password"), face);
    bind::field(
        passwordField, {&model.form(), &SignInForm::passwordChanged}, [this] { return model.form().password(); },
        [this](const QString &text) { model.form().setPassword(text); });

    QPushButton *proceed = make::primaryButton(tr("Continue"), face);
    connect(proceed, &QPushButton::clicked, this, &SignIn::start);
    theme::setDefaultAction(face, proceed);

    auto *setUp = namedLink(tr("Set up your authenticator online"), face);
    bind::visible(setUp, {&model.form(), &SignInForm::needsSetupChanged}, [this] { return model.form().needsSetup(); });
    connect(setUp, &QPushButton::clicked, this, [this] { page.open(); });
    auto *forgot = namedLink(tr("Forgot password?"), face);
    connect(forgot, &QPushButton::clicked, this, [this] { page.open(resetFragment); });
    auto *create = namedLink(tr("Create an account"), face);
    connect(create, &QPushButton::clicked, this, [this] { page.open(registerFragment); });

    column->addWidget(emailField);
    column->addWidget(passwordField);
    column->addWidget(proceed);
    column->addWidget(setUp, 0, Qt::AlignLeft);
    auto *links = new QHBoxLayout;
    links->addWidget(forgot);
    links->addStretch(1);
    links->addWidget(create);
    column->addLayout(links);
    return face;
}

// Fills codeField in the same way, so it must run before focusFace() can.
QWidget *SignIn::codeFace() {
    auto *face = new QWidget(this);
    auto *column = new QVBoxLayout(face);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto *address = new QLabel(face);
    address->setObjectName(u"codeEmail"_s);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The address is typed by the user; left to detect the format itself, QLabel could render
    // markup in it.
    address->setTextFormat(Qt::PlainText);
    bind::text(address, {&model.form(), &SignInForm::emailChanged}, [this] { return model.form().email(); });

    codeField = make::secretField(tr("Authenticator code"), face);
    // A hint to input methods, not a validator: the form gets whatever text the field holds.
    codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    bind::field(
        codeField, {&model.form(), &SignInForm::codeChanged}, [this] { return model.form().code(); },
        [this](const QString &text) { model.form().setCode(text); });

    auto *remember = new QCheckBox(face);
    bind::text(remember, {&model.form(), &SignInForm::daysChanged},
               [this] { return rememberLabel(model.form().days()); });
    bind::toggle(
        remember, {&model.form(), &SignInForm::rememberChanged}, [this] { return model.form().remember(); },
        [this](bool on) { model.form().setRemember(on); });
    auto *note = new QLabel(privateComputerText, face);
    note->setWordWrap(true);
    theme::text(note, TextStyle::callout);
    theme::secondary(note);
    // The box and its note share one condition, so the note never stands alone: 0 days hides both,
    // 1 day shows both.
    bind::visible(remember, {&model.form(), &SignInForm::daysChanged}, [this] { return model.form().days() >= 1; });
    bind::visible(note, {&model.form(), &SignInForm::daysChanged}, [this] { return model.form().days() >= 1; });

    QPushButton *verify = make::primaryButton(tr("Verify and sign in"), face);
    connect(verify, &QPushButton::clicked, this, &SignIn::start);
    theme::setDefaultAction(face, verify);

    auto *back = namedLink(backToSignInText, face);
    connect(back, &QPushButton::clicked, this, [this] {
        // Dropping the challenge brings the password face back through the bindings. Code and
        // message are cleared as well, so neither carries over into the next attempt, while this
        // handler leaves email and password alone.
        model.form().setChallenge(std::nullopt);
        model.form().setCode(QString());
        model.setMessage(QString());
    });

    column->addWidget(address);
    column->addWidget(codeField);
    column->addWidget(remember);
    column->addWidget(note);
    column->addWidget(verify);
    column->addWidget(back, 0, Qt::AlignLeft);
    return face;
}

void SignIn::start() {
    // The capture refers to the Model and not to this, so the operation itself doesn't depend on
    // the screen still being there.
    model.run([&model = model](Cancel cancel) { return model.signIn(std::move(cancel)); });
}

void SignIn::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Covers the first display, when neither challengeChanged nor busyChanged need have fired; the
    // timer waits until the show event has been handled.
    QTimer::singleShot(0, this, &SignIn::focusFace);
}

// Moves the keyboard only if it isn't already in the face on show, so a user's place in a field or
// button there is kept. With a challenge it goes to the code; without one, to the email field
// while that is empty, else to the password, as after going back with the email still filled in.
void SignIn::focusFace() {
    if (model.busy())
        return;
    // This can be null, or a widget in the face just hidden. Either way isAncestorOf() is false
    // for the face on show, and its field takes the focus.
    QWidget *focused = focusWidget();
    if (model.form().challenge()) {
        if (!code->isAncestorOf(focused))
            codeField->setFocus(Qt::OtherFocusReason);
    } else if (!password->isAncestorOf(focused)) {
        (model.form().email().isEmpty() ? emailField : passwordField)->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace tl::screens
