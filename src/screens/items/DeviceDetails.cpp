// SPDX-License-Identifier: GPL-3.0-or-later
#include "screens/items/DeviceDetails.h"

#include "screens/theme/Icons.h"
#include "screens/theme/Theme.h"
#include "screens/widgets/Bind.h"
#include "screens/widgets/FlowLayout.h"
#include "screens/widgets/SafetyCode.h"
#include "screens/widgets/ValueText.h"
#include "work/Copy.h"
#include "work/RememberKey.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Fills the collapsible group when it is first opened: the device ID, the signing key and the
// button that remembers the project's key. Both values come from functions that read the model's
// vault, on vaultChanged and again at a click on the copy button, so what is copied is the vault's
// present value.
constexpr int codeGap = 10;

// A caption, the value in the monospaced caption font, its safety code and its copy button.
void addValue(Collapsible *group, const QString &caption, const QString &name, const QString &copyText,
              const QString &copied, Model &model, std::function<QString()> value) {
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
    auto *copy = new QPushButton(icons::icon(u"doc.on.doc"), copyText, group);
    QObject::connect(copy, &QPushButton::clicked, group, [&model, value, copied] {
        // Read at the click rather than taken from the shown text. It is empty while there is no
        // vault, and the click then does nothing.
        const QString key = value();
        if (!key.isEmpty())
            copyPublic(model, key, copied);
    });
    // Beside the safety code while the column has room for both, under it otherwise.
    auto *codeRow = new FlowLayout(codeGap);
    codeRow->add(code);
    codeRow->add(copy);
    auto *block = new QVBoxLayout;
    block->setSpacing(3);
    block->addWidget(label);
    block->addWidget(text);
    block->addLayout(codeRow);
    group->body()->addLayout(block);
}

} // namespace

DeviceDetails::DeviceDetails(Model &model, QWidget *parent) : Collapsible(deviceDetailsText, parent), model(model) {
    setObjectName(u"deviceDetails"_s);
    // Most sessions never open the group: its values and button are built the first time it opens.
    connect(this, &Collapsible::expandedChanged, this, [this](bool on) {
        // expandedChanged can report an opening many times; without the flag the second would add
        // the values and the button again.
        if (on && !built)
            build();
    });
}

void DeviceDetails::build() {
    built = true;
    // The lambdas capture the model through this reference instead of capturing this. It names the
    // model itself, so they stay valid after build() returns for as long as the model lives.
    Model &m = model;
    addValue(this, shareDeviceText, deviceIdName, copyDeviceIdText, copiedDeviceIdText, m,
             [&m] { return m.vault() ? m.vault()->device() : QString(); });
    addValue(this, shareSigningText, signingKeyName, copySigningKeyText, copiedSigningKeyText, m,
             [&m] { return m.vault() ? m.vault()->issuer() : QString(); });
    auto *remember = new QPushButton(rememberKeyText, this);
    // The work goes through run(), which supplies the Cancel that is moved on into rememberKey().
    connect(remember, &QPushButton::clicked, this,
            [&m] { m.run([&m](Cancel cancel) { return rememberKey(m, std::move(cancel)); }); });
    body()->addWidget(remember, 0, Qt::AlignLeft);
}

} // namespace tl::screens
