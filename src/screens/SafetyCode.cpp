#include "screens/SafetyCode.h"

#include "screens/Theme.h"
#include "vault/Crypto.h"
#include "vault/Encoding.h"

using namespace Qt::Literals::StringLiterals;

namespace tl::screens {

namespace {

// The code of the terminal client's `device` command, computed the same way: SHA-256 over this label
// and the value's bytes (the hex decoded), whose first 20 bytes are read as four 5-byte big-endian
// numbers, each taken modulo 100000. The label keeps these digests apart from every other use of
// SHA-256 over the same keys.
constexpr char safetyLabel[] = "Tessaloom/safety-code/v1";
constexpr qsizetype deviceBytes = 64;
constexpr qsizetype signingBytes = 32;
constexpr int groups = 4;
constexpr int groupBytes = 5;
constexpr quint64 groupModulus = 100000;

QString safetyCode(QStringView value) {
    const qsizetype bytes = value.size() == 2 * deviceBytes ? deviceBytes : signingBytes;
    const QByteArray digest = crypto::sha256(QByteArray(safetyLabel) + parseHex(value.toString(), bytes));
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
    // An empty value must not reach safetyLine(), which raises Problem for text that is not a key.
    const QString line = value.isEmpty() ? QString() : safetyLine(value);
    setText(line);
    setAccessibleName(line);
    setVisible(!line.isEmpty());
}

} // namespace tl::screens
