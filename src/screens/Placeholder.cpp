/*
 * Builds a tinted frame with a headline and wrapped explanatory words, held at the top by the
 * stretch below them; the name passed in serves as the headline, the object name and the
 * accessible name.
 */
#include "screens/Placeholder.h"

#include "screens/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tl::screens {

Placeholder::Placeholder(const QString &name, const QString &what, QWidget *parent) : QFrame(parent) {
    setObjectName(name);
    setAccessibleName(name);
    theme::tinted(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *heading = new QLabel(name, this);
    theme::text(heading, TextStyle::headline);
    auto *words = new QLabel(what, this);
    words->setWordWrap(true);
    theme::secondary(words);
    layout->addWidget(heading);
    layout->addWidget(words);
    layout->addStretch(1);
}

} // namespace tl::screens
