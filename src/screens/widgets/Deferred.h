// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A place in a layout for a panel that is built the first time it is shown and kept from then on, with
// all its state: a panel that many sessions never open costs neither widgets nor memory until then.
//
//     auto *sharing = new Deferred([&model](QWidget *parent) { return new SharingPanel(model, parent); }, content);
//     bind::visible(sharing, {&model.draft(), &Draft::selectedItemChanged}, [&model] { return ...; });

#include <QWidget>

#include <functional>

namespace tl::screens {

class Deferred : public QWidget {
    Q_OBJECT
public:
    using Build = std::function<QWidget *(QWidget *parent)>;

    explicit Deferred(Build build, QWidget *parent = nullptr);

    // The panel, once it has been shown; nullptr before.
    QWidget *content() const { return built; }
    void setVisible(bool visible) override;

private:
    Build build;
    QWidget *built = nullptr;
};

} // namespace tl::screens
