// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/widgets/SafetyCode.h"

#include "screens/theme/Theme.h"
#include "vault/SafetyCode.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

// Turns a value into its safety code line and shows it in a label that starts hidden.
// SafetyLabel::setValue() gets the line from safetyLine() and uses it as both text and accessible
// name.
QString safetyLine(QStringView value) { return safetyCodeLine(value.toString()); }

SafetyLabel::SafetyLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::text(this, TextStyle::monospacedCaption);
    hide();
}

void SafetyLabel::setValue(const QString &value) {
    // Empty input never reaches safetyLine(); it gives an empty line, which hides the label below.
    const QString line = value.isEmpty() ? QString() : safetyLine(value);
    setText(line);
    setAccessibleName(line);
    setVisible(!line.isEmpty());
}

} // namespace tl::screens
