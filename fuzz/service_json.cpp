// SPDX-License-Identifier: GPL-3.0-or-later
// The development service's own JSON reader, which reads every request body: it refuses with JsonError
// or gives a value that its writer writes back to a text it reads as the same value.

#include "Check.h"

#include "Json.h"

#include <cstddef>
#include <cstdint>
#include <string>

using tl::service::Json;

namespace {

// Numbers by value: the writer may write a whole double without a fraction.
bool same(const Json &a, const Json &b) {
    const bool numberA = a.isInteger() || a.isDouble(), numberB = b.isInteger() || b.isDouble();
    if (numberA || numberB) {
        if (!numberA || !numberB)
            return false;
        if (a.isInteger() && b.isInteger())
            return a.integer() == b.integer();
        const double x = a.isInteger() ? double(a.integer()) : a.number();
        const double y = b.isInteger() ? double(b.integer()) : b.number();
        return x == y;
    }
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    if (a.isBool() || b.isBool())
        return a.isBool() && b.isBool() && a.boolean() == b.boolean();
    if (a.isString() || b.isString())
        return a.isString() && b.isString() && a.string() == b.string();
    if (a.isArray() || b.isArray()) {
        if (!a.isArray() || !b.isArray() || a.elements().size() != b.elements().size())
            return false;
        for (size_t i = 0; i < a.elements().size(); ++i)
            if (!same(a.elements()[i], b.elements()[i]))
                return false;
        return true;
    }
    if (!a.isObject() || !b.isObject() || a.members().size() != b.members().size())
        return false;
    for (size_t i = 0; i < a.members().size(); ++i)
        if (a.members()[i].first != b.members()[i].first || !same(a.members()[i].second, b.members()[i].second))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    Json value;
    try {
        value = Json::parse(text);
    } catch (const tl::service::JsonError &) {
        return 0;
    }
    const std::string written = value.dump();
    Json again;
    try {
        again = Json::parse(written);
    } catch (const tl::service::JsonError &) {
        FUZZ_CHECK(!"the service cannot read what it wrote");
    }
    FUZZ_CHECK(same(value, again));
    return 0;
}
