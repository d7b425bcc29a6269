// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bindings: one line says "this widget follows this value", instead of a connect block per screen.
//
//     bind::text(title, {&model.form(), &SignInForm::challengeChanged}, [&model] { return model.form().challenge() ? a
//     : b; }); bind::enabled(button, {&model, &Model::busyChanged, &model.draft(), &Draft::dirtyChanged},
//                   [&model] { return !model.busy() && !model.draft().dirty(); });
//     bind::field(emailField, {&model.form(), &SignInForm::emailChanged}, [&model] { return model.form().email(); },
//                 [&model](const QString &text) { model.form().setEmail(text); });
//
// The value is applied at once and again after every change signal listed; the widget is the
// connection's context, so a binding ends with its widget. Two-way bindings write what changed in the
// widget other than by the binding itself (typed, set by assistive technology, clicked, chosen), and the
// echo of that write never re-sets the widget: a field being typed into keeps its cursor and selection.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace tl::screens {

// The change signals that a binding follows: one or more objects, each followed by its signals.
//
//     {&model, &Model::busyChanged, &model.draft(), &Draft::dirtyChanged}
class Changes {
public:
    template <typename... Parts>
    Changes(QObject *source, Parts... parts) : current(source) {
        (take(parts), ...);
    }

    // Connects slot to every signal, with context as the receiver.
    void connect(QObject *context, const std::function<void()> &slot) const {
        for (const auto &attach : attachers)
            attach(context, slot);
    }

private:
    // The next object: the signals after it are its own.
    void take(QObject *source) { current = source; }

    template <typename Source>
    void take(void (Source::*signal)()) {
        auto *source = qobject_cast<Source *>(current);
        Q_ASSERT(source);
        attachers.push_back([source, signal](QObject *context, const std::function<void()> &slot) {
            QObject::connect(source, signal, context, slot);
        });
    }

    QObject *current;
    std::vector<std::function<void(QObject *, const std::function<void()> &)>> attachers;
};

namespace bind {

// Runs apply now and after every change.
inline void follow(QObject *context, const Changes &changes, std::function<void()> apply) {
    apply();
    changes.connect(context, std::move(apply));
}

template <typename Widget>
void text(Widget *widget, const Changes &changes, std::function<QString()> value) {
    follow(widget, changes, [widget, value = std::move(value)] {
        const QString next = value();
        if (widget->text() != next)
            widget->setText(next);
    });
}

inline void enabled(QWidget *widget, const Changes &changes, std::function<bool()> value) {
    follow(widget, changes, [widget, value = std::move(value)] { widget->setEnabled(value()); });
}

inline void visible(QWidget *widget, const Changes &changes, std::function<bool()> value) {
    follow(widget, changes, [widget, value = std::move(value)] {
        const bool shown = value();
        if (widget->isHidden() == shown)
            widget->setVisible(shown);
    });
}

// One-way: the button's checked state follows the value; the person's clicks do not change it.
inline void checked(QAbstractButton *button, const Changes &changes, std::function<bool()> value) {
    follow(button, changes, [button, value = std::move(value)] {
        const bool on = value();
        if (button->isChecked() != on)
            button->setChecked(on);
    });
}

// Two-way text field. It writes on textChanged, not textEdited: assistive technology sets a field's
// text without typing it; a change that the value itself made is not written back.
inline void field(QLineEdit *edit, const Changes &changes, std::function<QString()> value,
                  std::function<void(const QString &)> write) {
    auto applying = std::make_shared<bool>(false);
    follow(edit, changes, [edit, applying, value = std::move(value)] {
        const QString next = value();
        if (edit->text() == next)
            return;
        *applying = true;
        edit->setText(next);
        *applying = false;
    });
    QObject::connect(edit, &QLineEdit::textChanged, edit, [applying, write = std::move(write)](const QString &text) {
        if (!*applying)
            write(text);
    });
}

// Two-way multi-line editor. A programmatic change of the text is not written back.
inline void editor(QPlainTextEdit *edit, const Changes &changes, std::function<QString()> value,
                   std::function<void(const QString &)> write) {
    auto applying = std::make_shared<bool>(false);
    follow(edit, changes, [edit, applying, value = std::move(value)] {
        const QString next = value();
        if (edit->toPlainText() == next)
            return;
        *applying = true;
        edit->setPlainText(next);
        *applying = false;
    });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, applying, write = std::move(write)] {
        if (!*applying)
            write(edit->toPlainText());
    });
}

// Two-way check box or toggle: what the person does writes, the value sets the state. It listens to
// toggled, not clicked: assistive technology toggles a check box without clicking it.
inline void toggle(QAbstractButton *button, const Changes &changes, std::function<bool()> value,
                   std::function<void(bool)> write) {
    button->setCheckable(true);
    auto applying = std::make_shared<bool>(false);
    auto show = [button, applying, value](bool on) {
        if (button->isChecked() == on)
            return;
        *applying = true;
        button->setChecked(on);
        *applying = false;
    };
    follow(button, changes, [show, value] { show(value()); });
    // A write the model does not take (an unchanged value sends no signal) puts the state back.
    QObject::connect(button, &QAbstractButton::toggled, button,
                     [applying, show, value = std::move(value), write = std::move(write)](bool on) {
                         if (*applying)
                             return;
                         write(on);
                         show(value());
                     });
}

// Two-way picker over the items' data: the value selects the item whose data equals it.
inline void choice(QComboBox *box, const Changes &changes, std::function<QVariant()> value,
                   std::function<void(const QVariant &)> write) {
    follow(box, changes, [box, value = std::move(value)] {
        const int index = box->findData(value());
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, box,
                     [box, write = std::move(write)](int index) { write(box->itemData(index)); });
}

} // namespace bind
} // namespace tl::screens
