// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's reader of posted forms: it refuses, or gives each name once, and the fields written
// back as a form read as the same fields.

#include "Check.h"

#include "FormFields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Every byte but the unreserved ones as %XX, so that nothing in a name or value can end it.
std::string encode(const std::string &text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string body(reinterpret_cast<const char *>(data), size);
    const auto fields = tl::service::parseFormFields(body);
    if (!fields)
        return 0;
    std::string written;
    for (const auto &[name, value] : *fields) {
        FUZZ_CHECK(name.size() + value.size() <= body.size());
        written += (written.empty() ? "" : "&") + encode(name) + "=" + encode(value);
    }
    const auto again = tl::service::parseFormFields(written);
    FUZZ_CHECK(again && *again == *fields);
    return 0;
}
