// SPDX-License-Identifier: GPL-3.0-or-later
// The development service's stand-in for mail: one file per message.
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

// Writes a new message to the address (0600, create-only) and returns its path: the development stand-in for
// sending mail.
std::filesystem::path writeMessage(const std::filesystem::path &outbox, const std::string &to,
                                   const std::string &subject, const std::string &text);
// An invitation's message through writeMessage.
std::filesystem::path writeLetter(const std::filesystem::path &outbox, const std::string &email,
                                  const std::string &project, bool contributor, const std::string &key);
void dropLetter(const std::filesystem::path &file);
// Every message in the outbox, oldest first.
std::vector<Letter> readLetters(const std::filesystem::path &outbox);

} // namespace tl::service
