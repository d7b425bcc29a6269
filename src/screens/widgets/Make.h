// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The themed pieces every screen is made of, each in one line, so that a layout reads like the screen:
//
//     column->addWidget(make::heading(filesFoldersText, TextStyle::title2, box));
//     column->addWidget(make::note(visibleLabelsText, box));
//     column->addLayout(make::leading(make::primaryButton(createFolderText, group)));
//
// Every label shows plain text: a name or an address that came from the service is never read as markup.

#include "screens/theme/Theme.h"

#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tl::screens::make {

// Plain text wrapped at the width it is given.
QLabel *text(const QString &text, QWidget *parent);
// text() in the secondary colour. A label that also takes a text style gets it from theme::text before
// theme::secondary, in that order: the tone's polish measures the label in the font it has then.
QLabel *note(const QString &text, QWidget *parent);
// text() with its lines spacing apart by that many more pixels than the font's own line spacing.
QLabel *spacedText(const QString &text, int spacing, Qt::Alignment alignment, QWidget *parent);
// A heading on one line, bold in style.
QLabel *heading(const QString &text, TextStyle style, QWidget *parent);
// A screen's title: wrapped, bold, in the title style.
QLabel *title(const QString &text, QWidget *parent);

// A field named by its placeholder, which is also its accessible name.
QLineEdit *field(const QString &name, QWidget *parent);
// field() for a secret: what is typed is masked, and no menu offers to copy it.
QLineEdit *secretField(const QString &name, QWidget *parent);
// secretField() for a key: input methods are told it is sensitive and not to predict or capitalise.
QLineEdit *keyField(const QString &name, QWidget *parent);

QPushButton *primaryButton(const QString &text, QWidget *parent);
QPushButton *link(const QString &text, QWidget *parent);
// A menu button whose menu opens at once; its text is its accessible name.
QToolButton *menuButton(const QString &title, QWidget *parent);

// A box whose column has no margins and the given spacing.
QWidget *box(QWidget *parent, QVBoxLayout *&column, int spacing);
// A row holding widget on its leading side.
QHBoxLayout *leading(QWidget *widget);

} // namespace tl::screens::make
