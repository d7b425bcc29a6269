// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/PasswordChoices.h"

#include "screens/theme/Theme.h"
#include "screens/widgets/FlowLayout.h"
#include "vault/Problem.h"
#include "work/Generate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {
constexpr int choiceGap = 14;
} // namespace

PasswordChoices::PasswordChoices(QWidget *parent) : Collapsible(passwordChoicesText, parent) {
    setObjectName(u"passwordChoices"_s);
    auto *row = new FlowLayout(choiceGap);

    auto *lengthBox = new QWidget(this);
    auto *lengthRow = new QHBoxLayout(lengthBox);
    lengthRow->setContentsMargins(0, 0, 0, 0);
    lengthRow->setSpacing(6);
    auto *lengthLabel = new QLabel(passwordLengthText, lengthBox);
    length = new QSpinBox(lengthBox);
    // The range comes before the value, since a spin box clamps to the range it has and starts
    // with 0 to 99: a length of 120 would become 99. Both are set before the connection below,
    // because choose writes to the strength label, which does not exist yet.
    length->setRange(passwordShortest, passwordLongest);
    length->setValue(chosen.length);
    length->setAccessibleName(passwordLengthName);
    lengthLabel->setBuddy(length);
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(length);
    row->add(lengthBox);
    connect(length, &QSpinBox::valueChanged, this, [this](int value) {
        PasswordOptions next = chosen;
        next.length = value;
        choose(next);
    });

    // Each row ties a check box to the option it switches through a pointer to member, so a new
    // kind of character needs a row here and a term in usable.
    const struct {
        const Text &text;
        const Text &name;
        bool PasswordOptions::*member;
    } kinds[] = {
        {upperChoiceText, upperChoiceName, &PasswordOptions::upper},
        {lowerChoiceText, lowerChoiceName, &PasswordOptions::lower},
        {digitChoiceText, digitChoiceName, &PasswordOptions::digits},
        {symbolChoiceText, symbolChoiceText, &PasswordOptions::symbols},
    };
    for (const auto &kind : kinds) {
        auto *box = new QCheckBox(kind.text, this);
        box->setAccessibleName(kind.name);
        box->setChecked(chosen.*kind.member);
        // Copied out of the loop, because the handler runs long after kinds has gone.
        const auto member = kind.member;
        // Toggled, not clicked: assistive technology toggles a check box without clicking it.
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) {
            PasswordOptions next = chosen;
            next.*member = on;
            choose(next);
        });
        row->add(box);
    }
    body()->addLayout(row);

    strength = new QLabel(this);
    strength->setObjectName(u"passwordStrength"_s);
    theme::text(strength, TextStyle::caption);
    theme::secondary(strength);
    body()->addWidget(strength);
    // Fills in the strength line for the starting options; no listener can be connected to the
    // signal yet.
    choose(chosen);
}

bool PasswordChoices::usable() const { return chosen.upper || chosen.lower || chosen.digits || chosen.symbols; }

// Every change passes through here. The options are stored first, since usable and the strength
// read them, and the signal comes last, so listeners find both up to date. Clearing the last
// ticked box is accepted too: the rule then replaces the strength, and usable tells listeners that
// no password can be made.
void PasswordChoices::choose(const PasswordOptions &options) {
    chosen = options;
    strength->setText(usable() ? strengthText(chosen) : QString(passwordClassRule));
    Q_EMIT optionsChanged();
}

} // namespace tl::screens
