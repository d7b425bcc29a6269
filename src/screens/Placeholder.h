#pragma once

// Stands where a screen of its own will be: a quiet framed box naming what comes there.

#include <QFrame>
#include <QString>

namespace tl::screens {

class Placeholder : public QFrame {
    Q_OBJECT
public:
    Placeholder(const QString &name, const QString &what, QWidget *parent = nullptr);
};

} // namespace tl::screens
