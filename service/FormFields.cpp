// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormFields.h"

#include "Crypto.h"

namespace tl::service {
namespace {

// A name or value: "+" is a space, "%XX" a byte.
std::optional<std::string> decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::optional<std::map<std::string, std::string>> parseFormFields(std::string_view body) {
    std::map<std::string, std::string> fields;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('&', at);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(at, end - at);
        at = end + 1;
        if (pair.empty())
            continue;
        const auto equals = pair.find('=');
        const auto name = decode(pair.substr(0, equals));
        const auto value = decode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // A name given twice could mean either value: such a form is not one of the page's.
        if (!name || !value || !fields.emplace(*name, *value).second)
            return std::nullopt;
    }
    return fields;
}

} // namespace tl::service
