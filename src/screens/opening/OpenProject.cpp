// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/opening/OpenProject.h"

#include "platform/MachineTexts.h"
#include "screens/theme/Icons.h"
#include "screens/theme/StyleParts.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/KeyText.h"
#include "screens/widgets/Make.h"
#include "screens/widgets/Spinner.h"
#include "screens/widgets/StatusLabel.h"
#include "work/OpenProject.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

using Stage = Opening::Stage;

// Shows the card that leads a person to an open project, one stage at a time. The stage widgets
// are built once, and the model's status and its Opening decide which of them is visible. Controls
// change a copy of the Opening and set it back on the model, and the bound widgets follow
// openingChanged; loading the status and unlocking run as jobs of the model. The screen itself
// keeps whether the key is revealed and which clipboard copy is its own, and drops both when it
// leaves the window. Keyboard focus is moved from the event loop, after a change has reached the
// widgets.
constexpr int iconSize = 40;

// What the card's icon shows: no status yet, or the stage.
QString symbolFor(const Model &model) {
    // The stage is not consulted until there is a status.
    if (!model.state())
        return u"folder"_s;
    switch (model.opening().stage) {
    case Stage::start: return u"lock.shield"_s;
    case Stage::device: return u"lock.open"_s;
    case Stage::save:
    case Stage::recover: return u"key"_s;
    }
    // Reached only by a value that no case above names.
    return u"folder"_s;
}

QVBoxLayout *column(QWidget *widget, int gap = OpenProject::spacing) {
    auto *layout = new QVBoxLayout(widget);
    // Columns are nested, and margins of their own would add up; the card sets its inset after
    // this call.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    return layout;
}

} // namespace

OpenProject::OpenProject(Model &model, Clipboard &clipboard, Clock &clock, QWidget *parent)
    : QScrollArea(parent), model(model), clipboard(clipboard), clock(clock) {
    setObjectName(u"openProject"_s);
    setAccessibleName(openScreenName);
    // The content follows the viewport's width, which the stretches around the card need to centre
    // it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    theme::setRole(this, style::Role::plain);

    auto *content = new QWidget(this);
    auto *card = new QWidget(content);
    card->setObjectName(u"openProjectCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    theme::setRole(card, style::Role::outlined);
    card->setFixedWidth(cardWidth);
    QVBoxLayout *parts = column(card);
    parts->setContentsMargins(cardInset, cardInset, cardInset, cardInset);

    auto *icon = new QLabel(card);
    icon->setObjectName(u"openProjectIcon"_s);
    bind::follow(icon, {&model, &Model::stateChanged, &Model::openingChanged}, [this, icon] {
        const QString symbol = symbolFor(this->model);
        icon->setProperty("symbol", symbol);
        icon->setPixmap(icons::pixmap(symbol, theme::accentText(icon->palette()), iconSize, icon->devicePixelRatioF()));
    });
    parts->addWidget(icon, 0, Qt::AlignLeft);

    none = noStatus(card);
    start = startStage(card);
    save = saveStage(card);
    device = deviceStage(card);
    recover = recoverStage(card);
    // An empty stage stands for a model without a status, so the first widget is chosen by the
    // status alone.
    const std::pair<QWidget *, std::optional<Stage>> stages[] = {{none, std::nullopt},
                                                                 {start, Stage::start},
                                                                 {save, Stage::save},
                                                                 {device, Stage::device},
                                                                 {recover, Stage::recover}};
    for (const auto &[widget, stage] : stages) {
        parts->addWidget(widget);
        // The conditions exclude one another, so no two stages show together. With a status and
        // Stage::save, the first widget's empty stage gives false, the save widget gives true and
        // the rest false. The lambda takes its own copy of stage because the array ends with the
        // constructor.
        bind::visible(widget, {&model, &Model::stateChanged, &Model::openingChanged}, [this, stage = stage] {
            if (!this->model.state())
                return !stage;
            return stage && this->model.opening().stage == *stage;
        });
    }
    parts->addWidget(footer(card));

    // Centred across, from the top down; stretches, not an alignment, so the card gets the height its
    // wrapped texts need at its width.
    auto *across = new QHBoxLayout;
    across->addStretch(1);
    across->addWidget(card);
    across->addStretch(1);
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addLayout(across);
    outer->addStretch(1);
    // Called once the content has its layout: a scroll area does not show a widget whose layout is
    // added afterwards.
    setWidget(content);

    // When another application becomes active only the shown key is hidden. The clipboard copy
    // stays, since that application may be where it is to be pasted.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            setRevealed(false);
    });
    // A stage that appears, or controls that come back after an operation, take the keyboard.
    connect(&model, &Model::openingChanged, this, [this] { QTimer::singleShot(0, this, &OpenProject::focusStage); });
    // The zero timer runs focusStage from the event loop, after the other handlers of this signal
    // have switched the stages. Called directly, it could find the old stage still current.
    connect(&model, &Model::stateChanged, this, [this] { QTimer::singleShot(0, this, &OpenProject::focusStage); });
    // focusStage does nothing while the model is busy, so only the end of an operation is passed
    // on.
    connect(&model, &Model::busyChanged, this, [this] {
        if (!this->model.busy())
            QTimer::singleShot(0, this, &OpenProject::focusStage);
    });
}

// The timer that would clear the copy is a member and goes with the screen, so the copy is cleared
// here. In the destructor's body the members and child widgets still exist, so the handlers of
// copiedAtChanged can still run.
OpenProject::~OpenProject() { clearClipboard(); }

QWidget *OpenProject::noStatus(QWidget *parent) {
    auto *stage = new QWidget(parent);
    QVBoxLayout *layout = column(stage);
    auto *heading = make::title(QString(), stage);
    // This stage serves both a status being loaded and a load that gave none; busy tells the two
    // apart, here and for the button below.
    bind::text(heading, {&model, &Model::busyChanged},
               [this] { return model.busy() ? tr("Opening project…") : tr("Couldn’t open project"); });
    auto *again = make::primaryButton(tr("Try again"), stage);
    bind::visible(again, {&model, &Model::busyChanged}, [this] { return !model.busy(); });
    // The status loaded and checked again; the stage it leads to then says how to open the project.
    connect(again, &QPushButton::clicked, this,
            [this] { model.run([&model = model](Cancel cancel) { return refresh(model, std::move(cancel)); }); });
    layout->addWidget(heading);
    layout->addWidget(again);
    firstOfNone = again;
    return stage;
}

QWidget *OpenProject::startStage(QWidget *parent) {
    auto *stage = new QWidget(parent);
    QVBoxLayout *layout = column(stage);
    layout->addWidget(make::title(setUpComputerText, stage));
    layout->addWidget(make::text(firstKeyText, stage));
    auto *create = make::primaryButton(tr("Create my recovery key"), stage);
    connect(create, &QPushButton::clicked, this, [this] {
        // The key is generated in a copy. If that throws, the model's opening stays as it was and
        // the failure's text is shown; an old message is cleared only on success.
        Opening next = model.opening();
        try {
            next.generate();
        } catch (const Failure &failure) {
            model.setMessage(failure.text());
            return;
        }
        model.setOpening(next);
        model.setMessage(QString());
    });
    auto *existing = make::link(tr("I already have a recovery key"), stage);
    connect(existing, &QPushButton::clicked, this, [this] { move([](Opening &opening) { opening.recover(); }); });
    layout->addWidget(create);
    layout->addWidget(existing, 0, Qt::AlignLeft);
    firstOfStart = create;
    return stage;
}

QWidget *OpenProject::saveStage(QWidget *parent) {
    auto *stage = new QWidget(parent);
    QVBoxLayout *layout = column(stage);
    layout->addWidget(make::title(tr("Save your recovery key"), stage));
    auto *words = make::text(QString(), stage);
    // There may be no selected project, and the name is then left empty rather than read through
    // an empty selection.
    bind::text(words, {&model, &Model::selectedChanged},
               [this] { return keyOpensText.arg(model.selected() ? model.selected()->name : QString()); });
    layout->addWidget(words);

    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    auto *copy = new QPushButton(stage);
    copy->setObjectName(u"copyKey"_s);
    // As wide as its wider label, so the row does not move when the label changes.
    int widest = 0;
    // Each label is put on the button with its icon and measured, and the larger width is kept:
    // hints of 90 and 70 give a minimum of 90.
    for (const auto &[text, symbol] : {std::pair{copyKeyText, u"doc.on.doc"}, std::pair{copiedText, u"checkmark"}}) {
        copy->setText(text);
        copy->setIcon(icons::icon(symbol));
        // The size hint depends on the style's font and padding, which a widget not yet shown gets
        // only when it is polished.
        copy->ensurePolished();
        widest = std::max(widest, copy->sizeHint().width());
    }
    copy->setMinimumWidth(widest);
    bind::follow(copy, {this, &OpenProject::copiedAtChanged}, [this, copy] {
        // This asks whether there is a count, not whether it is nonzero: a copy made at count 0 is
        // still a copy.
        copy->setText(copied ? copiedText : copyKeyText);
        copy->setIcon(icons::icon(copied ? u"checkmark" : u"doc.on.doc"));
    });
    connect(copy, &QPushButton::clicked, this, &OpenProject::copyKey);
    auto *show = make::link(QString(), stage);
    show->setObjectName(u"showKey"_s);
    bind::text(show, {this, &OpenProject::revealedChanged}, [this] { return shown ? hideKeyText : showKeyText; });
    connect(show, &QPushButton::clicked, this, [this] {
        setRevealed(!shown);
        // Revealing the key counts as access to it, as copying does in copyKey. Hiding sets the
        // flag again, which changes nothing.
        edit([](Opening &opening) { opening.accessed = true; });
    });
    row->addWidget(copy);
    row->addWidget(show);
    row->addStretch(1);
    layout->addLayout(row);

    auto *key = new KeyText(stage);
    key->setObjectName(u"recoveryKeyText"_s);
    key->setAccessibleName(recoveryKeyName);
    // The key text is in the widget only while it is shown.
    auto showKey = [this, key] {
        key->setKey(shown ? model.opening().generated : QString());
        key->setVisible(shown);
    };
    bind::follow(key, {&model, &Model::openingChanged}, showKey);
    // showKey reads both the revealed flag and the opening, so it is tied to the signals of both;
    // with this one missing, the link would change its label but not the key.
    connect(this, &OpenProject::revealedChanged, key, showKey);
    layout->addWidget(key);
    layout->addWidget(make::note(tr("Keep it private. Tessaloom can’t recover it for you."), stage));
    layout->addWidget(theme::divider(Qt::Horizontal, stage));

    auto *savedCopy = new QCheckBox(savedCopyText, stage);
    bind::toggle(
        savedCopy, {&model, &Model::openingChanged}, [this] { return model.opening().savedCopy; },
        [this](bool on) { edit([on](Opening &opening) { opening.savedCopy = on; }); });
    // The stage opens up in steps: copying or revealing the key sets accessed, which enables this
    // box; ticking it sets savedCopy, which enables the open button.
    bind::enabled(savedCopy, {&model, &Model::openingChanged}, [this] { return model.opening().accessed; });
    layout->addWidget(savedCopy);
    layout->addWidget(keyringSection(stage));
    layout->addWidget(openButton(stage, [this] { return model.opening().savedCopy; }));

    auto *existing = make::link(alreadyHaveKeyText, stage);
    connect(existing, &QPushButton::clicked, this, [this] {
        // The generated key is being given up, so its copy and its display go first. A clipboard
        // that has since taken something else is left as it is.
        clearClipboard();
        setRevealed(false);
        // The order matters: reset alone is how the recover stage is left, so calling it last
        // would undo recover.
        move([](Opening &opening) {
            opening.reset();
            opening.recover();
        });
    });
    layout->addWidget(existing, 0, Qt::AlignLeft);
    firstOfSave = copy;
    return stage;
}

QWidget *OpenProject::deviceStage(QWidget *parent) {
    auto *stage = new QWidget(parent);
    QVBoxLayout *layout = column(stage);
    layout->addWidget(make::title(tr("Check your saved key"), stage));
    layout->addWidget(make::text(savedKeyFailedText, stage));
    // There is nothing to fill in at this stage, so the condition is constant.
    QPushButton *open = openButton(stage, [] { return true; });
    layout->addWidget(open);
    auto *instead = make::link(tr("Use my recovery key instead"), stage);
    connect(instead, &QPushButton::clicked, this, [this] { move([](Opening &opening) { opening.recover(); }); });
    layout->addWidget(instead, 0, Qt::AlignLeft);
    firstOfDevice = open;
    return stage;
}

QWidget *OpenProject::recoverStage(QWidget *parent) {
    auto *stage = new QWidget(parent);
    QVBoxLayout *layout = column(stage);
    layout->addWidget(make::title(tr("Enter your recovery key"), stage));
    layout->addWidget(make::text(tr("Paste the personal key you saved for this project. Your sign-in password and "
                                    "authenticator code won’t work here."),
                                 stage));

    keyField = make::keyField(recoveryKeyPlaceholder, stage);
    bind::field(
        keyField, {&model, &Model::openingChanged}, [this] { return model.opening().entered; },
        [this](const QString &text) { edit([&text](Opening &opening) { opening.entered = text; }); });
    layout->addWidget(keyField);

    // The second entry, when there is no identity to check the key against.
    auto *confirmation = new QWidget(stage);
    QVBoxLayout *confirm = column(confirmation, 10);
    confirm->addWidget(make::note(noSavedCopyText, confirmation));
    auto *repeat = make::keyField(confirmKeyPlaceholder, confirmation);
    bind::field(
        repeat, {&model, &Model::openingChanged}, [this] { return model.opening().repeatEntry; },
        [this](const QString &text) { edit([&text](Opening &opening) { opening.repeatEntry = text; }); });
    confirm->addWidget(repeat);
    bind::visible(confirmation, {&model, &Model::openingChanged},
                  [this] { return !model.opening().verifiedIdentity(); });
    layout->addWidget(confirmation);

    layout->addWidget(keyringSection(stage));
    layout->addWidget(openButton(stage, [this] { return !model.opening().entered.isEmpty(); }));

    // Back to where this stage was entered from, when there is such a place.
    auto *leave = make::link(QString(), stage);
    leave->setObjectName(u"leaveRecovery"_s);
    bind::text(leave, {&model, &Model::openingChanged}, [this] {
        return model.opening().saved() == Keys::Availability::stored ? useThisComputerText : tr("Back to setup");
    });
    // A stored key gives a way back to this computer's key, and a missing verified identity a way
    // back to setup. With a verified identity and no stored key neither applies and the link is
    // hidden, so the second label is seen only in the setup case.
    bind::visible(leave, {&model, &Model::openingChanged}, [this] {
        return model.opening().saved() == Keys::Availability::stored || !model.opening().verifiedIdentity();
    });
    connect(leave, &QPushButton::clicked, this, [this] { move([](Opening &opening) { opening.reset(); }); });
    layout->addWidget(leave, 0, Qt::AlignLeft);
    return stage;
}

// The save and recover stages each get a section of their own from here; both checkboxes are bound
// to the same remember flag, so a choice made in one stage carries over while the opening keeps
// it.
QWidget *OpenProject::keyringSection(QWidget *parent) {
    auto *section = new QWidget(parent);
    section->setObjectName(u"keyringSection"_s);
    QVBoxLayout *layout = column(section, 6);

    auto *remember = new QCheckBox(rememberInKeyStoreText, section);
    bind::toggle(
        remember, {&model, &Model::openingChanged}, [this] { return model.opening().remember; },
        [this](bool on) { edit([on](Opening &opening) { opening.remember = on; }); });
    auto *rememberNote =
        make::note(tr("Next time, open this project directly. Keep your recovery key separately."), section);
    auto *unavailable = make::note(keyStoreUnavailableText, section);
    layout->addWidget(remember);
    layout->addWidget(rememberNote);
    layout->addWidget(unavailable);

    const Changes changes{&model, &Model::openingChanged};
    auto saved = [this] { return model.opening().saved(); };
    bind::visible(remember, changes, [saved] { return saved() == Keys::Availability::missing; });
    bind::visible(rememberNote, changes, [saved] { return saved() == Keys::Availability::missing; });
    bind::visible(unavailable, changes, [saved] { return saved() == Keys::Availability::unavailable; });
    // A missing key shows the checkbox with its note, an unavailable store shows the other note,
    // and a stored key leaves nothing to say. Hiding the whole section then also removes its gap
    // in the stage's column.
    bind::visible(section, changes, [saved] { return saved() != Keys::Availability::stored; });
    return section;
}

QPushButton *OpenProject::openButton(QWidget *stage, std::function<bool()> enabled) {
    auto *open = make::primaryButton(openProjectText, stage);
    // The condition is tied to openingChanged alone, so it may depend only on the model's opening;
    // a change in anything else would not update the button.
    bind::enabled(open, {&model, &Model::openingChanged}, std::move(enabled));
    // The job refers to the model and not to this screen, so it does not depend on the screen once
    // it has started.
    connect(open, &QPushButton::clicked, this,
            [this] { model.run([&model = model](Cancel cancel) { return unlock(model, std::move(cancel)); }); });
    theme::setDefaultAction(stage, open);
    return open;
}

QWidget *OpenProject::footer(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *spinner = new Spinner(box);
    auto *message = new StatusLabel(box);
    message->setObjectName(u"openProjectMessage"_s);
    theme::secondary(message);
    bind::visible(spinner, {&model, &Model::busyChanged}, [this] { return model.busy(); });
    message->follow(model);
    bind::visible(message, {&model, &Model::busyChanged, &Model::messageChanged},
                  [this] { return !model.busy() && !model.message().isEmpty(); });
    // The box shows exactly when the spinner or the message does: busy gives the spinner even if a
    // message is set, idle with a message gives the message, and idle without one gives neither. A
    // change to either condition above has to be matched here.
    bind::visible(box, {&model, &Model::busyChanged, &Model::messageChanged},
                  [this] { return model.busy() || !model.message().isEmpty(); });
    row->addWidget(spinner, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(message, 1);
    return box;
}

// The change is applied to a copy, so one that throws leaves the model untouched. It is called
// before edit returns, which is why callers may capture a local text by reference.
void OpenProject::edit(const std::function<void(Opening &)> &change) {
    Opening next = model.opening();
    change(next);
    model.setOpening(next);
}

// Used for steps between stages: a message about the step being left would be out of place in the
// next one, while a plain edit keeps it.
void OpenProject::move(const std::function<void(Opening &)> &change) {
    edit(change);
    model.setMessage(QString());
}

void OpenProject::setRevealed(bool on) {
    if (shown == on)
        return;
    // Set before the signal, because its handlers read the flag.
    shown = on;
    Q_EMIT revealedChanged();
}

// An empty value means that no copy of the screen's own is being tracked; otherwise it holds the
// clipboard's change count for that copy.
void OpenProject::setCopiedAt(std::optional<int> count) {
    if (copied == count)
        return;
    copied = count;
    Q_EMIT copiedAtChanged();
}

void OpenProject::copyKey() {
    try {
        // A failed write ends here, with accessed and copied unchanged, so a failed copy does not
        // enable the checkbox for a saved copy.
        clipboard.write(model.opening().generated, true);
    } catch (const Failure &) {
        model.setMessage(copyFailedText);
        return;
    }
    model.setMessage(QString());
    // Read only after the write, so that the count stands for this copy and not for what the
    // clipboard held before.
    const int count = clipboard.changeCount();
    edit([](Opening &opening) { opening.accessed = true; });
    setCopiedAt(count);
    // A later copy replaces this timer; a clear that finds another count leaves the clipboard alone.
    clearTimer = clock.after(clipboardLifetime, [this, count] {
        // An empty value equals no count, so a copy that has already been cleared is not cleared a
        // second time.
        if (copied == count)
            clearClipboard();
    });
}

void OpenProject::clearClipboard() {
    // Only the screen's own copy is removed. If it was made at count 7 and something copied since
    // has raised the count to 8, the two differ and the newer contents stay.
    if (copied && *copied == clipboard.changeCount()) {
        try {
            clipboard.clear();
        } catch (const Failure &) {
            // Nothing to clear where there is no clipboard.
        }
    }
    // Done whether or not the clipboard was cleared: the button goes back to its first label and
    // the timer is dropped, as there is no longer a copy to track.
    setCopiedAt(std::nullopt);
    clearTimer.reset();
}

void OpenProject::hideEvent(QHideEvent *event) {
    QScrollArea::hideEvent(event);
    // The screen leaves the window. A minimised window (a spontaneous hide) keeps the copy: the person
    // may be pasting it elsewhere.
    if (!event->spontaneous()) {
        clearClipboard();
        setRevealed(false);
    }
}

void OpenProject::showEvent(QShowEvent *event) {
    QScrollArea::showEvent(event);
    // focusStage does nothing while the screen is not visible, so a stage that changed in the
    // meantime gets its focus now.
    QTimer::singleShot(0, this, &OpenProject::focusStage);
}

QWidget *OpenProject::currentStage() const {
    // isHidden tells whether the stage itself was hidden, where isVisible would also be false for
    // the right stage whenever the screen around it is not on display.
    for (QWidget *stage : {none, start, save, device, recover})
        if (!stage->isHidden())
            return stage;
    return nullptr;
}

void OpenProject::focusStage() {
    // Nothing is lost by returning here: the end of the operation and the next show event both
    // queue another call.
    if (model.busy() || !isVisible())
        return;
    QWidget *stage = currentStage();
    // Focus that is already inside the stage stays where it is. Edits change the opening too, and
    // without this test typing in the repeat field could send the keyboard back to the first one.
    if (!stage || stage->isAncestorOf(QApplication::focusWidget()))
        return;
    // The last branch stands for the recover stage, the only one left; its cast gives the whole
    // expression one pointer type.
    QWidget *first = stage == none     ? firstOfNone
                     : stage == start  ? firstOfStart
                     : stage == save   ? firstOfSave
                     : stage == device ? firstOfDevice
                                       : static_cast<QWidget *>(keyField);
    // A first control that is hidden or disabled is passed over and no other is tried, so focus
    // stays as it was until a later call.
    if (first && first->isVisible() && first->isEnabled())
        first->setFocus(Qt::OtherFocusReason);
}

} // namespace tl::screens
