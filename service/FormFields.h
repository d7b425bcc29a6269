// SPDX-License-Identifier: GPL-3.0-or-later
// The fields of a posted HTML form (application/x-www-form-urlencoded), read strictly: each name once, every
// percent escape whole.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tl::service {

// The named values; nothing for a body that is not such a form.
std::optional<std::map<std::string, std::string>> parseFormFields(std::string_view body);

} // namespace tl::service
