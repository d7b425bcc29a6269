// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/Make.h"

#include "screens/theme/StyleParts.h"
#include "screens/widgets/SpacedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens::make {

// Builds the labels, fields, buttons and small layouts that screens are put together from. Each
// widget is created under the parent it is given and handed back as a plain pointer, so the parent
// owns it and the caller must not delete it separately. The functions build on one another: note()
// and title() start from text(), keyField() from secretField() and that from field(), so a change
// to an inner one reaches the outer ones too. leading() differs in returning a layout that has no
// parent until the caller adds it to another layout.
QLabel *text(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel *note(const QString &text, QWidget *parent) {
    // Qualified because the parameter text hides the function of the same name here.
    QLabel *label = make::text(text, parent);
    theme::secondary(label);
    return label;
}

QLabel *spacedText(const QString &text, int spacing, Qt::Alignment alignment, QWidget *parent) {
    auto *label = new SpacedLabel(text, spacing, parent);
    label->setAlignment(alignment);
    return label;
}

QLabel *heading(const QString &text, TextStyle style, QWidget *parent) {
    // Not built from text(), which would turn on word wrap. A caller that needs a wrapped heading
    // turns it on afterwards, as MessageDialog does.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    theme::text(label, style, QFont::Bold);
    return label;
}

QLabel *title(const QString &text, QWidget *parent) {
    QLabel *label = make::text(text, parent);
    theme::text(label, TextStyle::title, QFont::Bold);
    return label;
}

QLineEdit *field(const QString &name, QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(name);
    field->setAccessibleName(name);
    return field;
}

QLineEdit *secretField(const QString &name, QWidget *parent) {
    QLineEdit *secret = field(name, parent);
    secret->setEchoMode(QLineEdit::Password);
    secret->setContextMenuPolicy(Qt::NoContextMenu);
    return secret;
}

QLineEdit *keyField(const QString &name, QWidget *parent) {
    QLineEdit *key = secretField(name, parent);
    key->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return key;
}

QPushButton *primaryButton(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    theme::primary(button);
    return button;
}

QPushButton *link(const QString &text, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    theme::link(button);
    return button;
}

QToolButton *menuButton(const QString &title, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setAccessibleName(title);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu starts empty and the caller fills it through button->menu(). Its parent is the
    // button because setMenu() does not take ownership.
    button->setMenu(new QMenu(button));
    theme::setRole(button, style::Role::menu);
    return button;
}

QWidget *box(QWidget *parent, QVBoxLayout *&column, int spacing) {
    auto *box = new QWidget(parent);
    // Overwrites the caller's pointer with the new layout, so whatever column pointed to before is
    // not used.
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return box;
}

QHBoxLayout *leading(QWidget *widget) {
    auto *row = new QHBoxLayout;
    row->addWidget(widget);
    // The stretch takes the spare width, so a button keeps its own width instead of filling the
    // row.
    row->addStretch(1);
    return row;
}

} // namespace tl::screens::make
