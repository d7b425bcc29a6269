// SPDX-License-Identifier: GPL-3.0-or-later
// Set-Cookie values of a service answer (the fields joined with ", "): a value taken is exactly as long as
// asked, lower-case hex, directly before a ";", and belongs to that cookie: its name starts a field,
// rather than ending another cookie's name or naming an attribute.

#include "Check.h"

#include "client/Client.h"

#include <cstddef>
#include <cstdint>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

void check(QByteArrayView header, const QString &name, int length) {
    const std::optional<QString> value = Client::value(header, name, length);
    if (!value)
        return;
    FUZZ_CHECK(value->size() == length);
    for (const QChar c : *value)
        FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    const QByteArray cookie = "__Host-tess-" + name.toLatin1() + '=' + value->toLatin1() + ';';
    bool startsField = header.startsWith(cookie);
    for (qsizetype at = header.indexOf(cookie); !startsField && at > 0; at = header.indexOf(cookie, at + 1)) {
        qsizetype before = at;
        while (before > 0 && header[before - 1] == ' ')
            --before;
        startsField = before > 0 && header[before - 1] == ',';
    }
    FUZZ_CHECK(startsField);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView header(data, qsizetype(size));
    check(header, u"device"_s, 64);
    check(header, u"session"_s, 184);
    return 0;
}
