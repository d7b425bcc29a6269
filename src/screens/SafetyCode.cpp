#include "screens/SafetyCode.h"

#include "screens/Theme.h"
#include "vault/Crypto.h"
#include "vault/Encoding.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// Separates these digests from every other SHA-256 of a key in the system.
const QString safetyLabel = u"Tessaloom safety code v1|"_s;
constexpr int groups = 4;
constexpr int groupBytes = 5;
constexpr quint64 groupModulus = 100000;

QString safetyCode(QStringView value) {
    const QByteArray digest = crypto::sha256(utf(safetyLabel + value.toString()));
    QStringList parts;
    for (int g = 0; g < groups; ++g) {
        quint64 number = 0;
        for (int b = 0; b < groupBytes; ++b)
            number = (number << 8) | quint8(digest.at(g * groupBytes + b));
        parts.append(u"%1"_s.arg(number % groupModulus, 5, 10, QChar(u'0')));
    }
    return parts.join(u' ');
}

} // namespace

QString safetyLine(QStringView value) { return u"Safety code "_s + safetyCode(value); }

SafetyLabel::SafetyLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::text(this, TextStyle::monospacedCaption);
    hide();
}

void SafetyLabel::setValue(const QString &value) {
    const QString line = value.isEmpty() ? QString() : safetyLine(value);
    setText(line);
    setAccessibleName(line);
    setVisible(!line.isEmpty());
}

} // namespace tl::screens
