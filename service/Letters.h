// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the messages the service sends, each as plain text with a short HTML alternative.
#pragma once

#include <cstdint>
#include <string>

#include "Mail.h"

namespace tl::service {

constexpr const char *invitationKeyLine = "Invitation key: ";

struct Invitation {
    std::string to;
    std::string project; // its name
    std::string inviter; // the owner's address
    bool contributor = false;
    std::string key;
    std::int64_t expires = 0;
};

Message invitationMessage(const Invitation &invitation);

} // namespace tl::service
