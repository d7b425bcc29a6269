// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/DeviceDetails.h"

#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/ValueText.h"
#include "work/RememberKey.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// A caption, the value in the monospaced caption font, and its safety code.
void addValue(Collapsible *group, const QString &caption, const QString &name, Model &model,
              std::function<QString()> value) {
    auto *label = new QLabel(caption, group);
    label->setWordWrap(true);
    auto *text = new ValueText(group, 3);
    text->setAccessibleName(name);
    theme::text(text, TextStyle::monospacedCaption);
    auto *code = new SafetyLabel(group);
    bind::follow(text, {&model, &Model::vaultChanged}, [text, code, value] {
        text->setValue(value());
        code->setValue(value());
    });
    auto *block = new QVBoxLayout;
    block->setSpacing(3);
    block->addWidget(label);
    block->addWidget(text);
    block->addWidget(code);
    group->body()->addLayout(block);
}

} // namespace

DeviceDetails::DeviceDetails(Model &model, QWidget *parent) : Collapsible(deviceDetailsText, parent), model(model) {
    setObjectName(u"deviceDetails"_s);
    // Most sessions never open the group: its values and button are built the first time it opens.
    connect(this, &Collapsible::expandedChanged, this, [this](bool on) {
        if (on && !built)
            build();
    });
}

void DeviceDetails::build() {
    built = true;
    Model &m = model;
    addValue(this, shareDeviceText, deviceIdName, m, [&m] { return m.vault() ? m.vault()->device() : QString(); });
    addValue(this, shareSigningText, signingKeyName, m, [&m] { return m.vault() ? m.vault()->issuer() : QString(); });
    auto *remember = new QPushButton(rememberKeyText, this);
    connect(remember, &QPushButton::clicked, this,
            [&m] { m.run([&m](Cancel cancel) { return rememberKey(m, std::move(cancel)); }); });
    body()->addWidget(remember, 0, Qt::AlignLeft);
}

} // namespace tl::screens
