// SPDX-License-Identifier: GPL-3.0-or-later
// Mail without a relay (the development default): one file per message in the data folder's outbox.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tl::service {

struct Letter {
    std::string email;
    std::string key;
    std::filesystem::path file;
};

struct Message;

// Writes a new message (0600, create-only): its address, subject and plain text; returns its path.
std::filesystem::path writeLetter(const std::filesystem::path &outbox, const Message &message);
// Every invitation message in the outbox, oldest first.
std::vector<Letter> readLetters(const std::filesystem::path &outbox);

} // namespace tl::service
