// SPDX-License-Identifier: GPL-3.0-or-later
// Strict JSON: whatever parses writes back to a text that parses to an equal value and writes the same
// again; the member-keeping parse and Content::check agree with the plain parse and Content::decode.

#include "Check.h"

#include "vault/Asset.h"
#include "vault/Json.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

template <typename F>
bool refuses(F &&f) {
    try {
        f();
        return false;
    } catch (const DecodeError &) {
        return true;
    }
}

void keepingAgrees(QByteArrayView text, const std::optional<json::Value> &parsed, const QString &member) {
    std::optional<std::pair<json::Object, std::optional<QByteArrayView>>> kept;
    const bool refused = refuses([&] { kept = json::parseObjectKeeping(text, member); });
    FUZZ_CHECK(refused == !(parsed && parsed->isObject()));
    if (refused)
        return;
    const json::Object &full = parsed->toObject();
    const json::Value *value = full.find(member);
    if (kept->second) {
        // The kept member reads as null; its bytes are the string's UTF-8.
        FUZZ_CHECK(value && value->isString() && value->toString().toUtf8() == *kept->second);
        FUZZ_CHECK(kept->first.find(member) && kept->first.find(member)->isNull());
        json::Object restored = kept->first;
        restored.set(member, QString::fromUtf8(*kept->second));
        FUZZ_CHECK(restored == full);
    } else {
        FUZZ_CHECK(kept->first == full);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView text(data, qsizetype(size));

    std::optional<json::Value> parsed;
    if (!refuses([&] { parsed = json::parse(text); })) {
        const QByteArray written = json::write(*parsed);
        json::Value again;
        FUZZ_CHECK(!refuses([&] { again = json::parse(written); }));
        FUZZ_CHECK(again == *parsed);
        FUZZ_CHECK(json::write(again) == written);
    }

    keepingAgrees(text, parsed, u"box"_s);
    keepingAgrees(text, parsed, u"text"_s);

    // check raises exactly where decode does.
    FUZZ_CHECK(refuses([&] { Content::check(text); }) == refuses([&] { Content::decode(text); }));
    return 0;
}
