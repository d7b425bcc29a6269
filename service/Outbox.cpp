// SPDX-License-Identifier: GPL-3.0-or-later
#include "Outbox.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "Crypto.h"
#include "Letters.h"
#include "Options.h"

namespace tl::service {
namespace {

// Keeps each message as one text file and reads invitation messages back from the same folder.
// writeLetter puts a "To: " line, a subject line, a blank line and the text into a newly created
// file, and readLetters finds files by the same suffix and the address by the same "To: " prefix.
// A change to either constant therefore hides messages already written.
constexpr const char *toLine = "To: ";
constexpr const char *letterSuffix = ".txt";
constexpr std::size_t letterNameBytes = 8;

} // namespace

std::filesystem::path writeLetter(const std::filesystem::path &outbox, const Message &message) {
    const std::string text = std::string(toLine) + message.to + "\nSubject: " + message.subject + "\n\n" + message.text;
    const auto file = outbox / (std::to_string(systemNow()) + "-" + randomHex(letterNameBytes) + letterSuffix);
    // O_EXCL makes a name that already exists fail instead of overwriting that message, and
    // O_NOFOLLOW refuses a symbolic link in its place.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw std::runtime_error("Cannot write to the outbox");
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take fewer bytes than asked, so each round continues after those already
        // written.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(file.c_str());
            throw std::runtime_error("Cannot write to the outbox");
        }
        written += static_cast<std::size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    // close comes first in the condition so that the descriptor is released even when fsync
    // failed.
    if (::close(fd) != 0 || !synced) {
        ::unlink(file.c_str());
        throw std::runtime_error("Cannot write to the outbox");
    }
    return file;
}

std::vector<Letter> readLetters(const std::filesystem::path &outbox) {
    std::vector<Letter> letters;
    std::error_code error;
    // With an error code passed in, a folder that cannot be opened gives an empty range, and so an
    // empty list, instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(outbox, error)) {
        if (!entry.is_regular_file() || entry.path().extension() != letterSuffix)
            continue;
        std::ifstream in(entry.path());
        Letter letter{{}, {}, entry.path()};
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(toLine, 0) == 0)
                letter.email = line.substr(std::char_traits<char>::length(toLine));
            else if (line.rfind(invitationKeyLine, 0) == 0)
                letter.key = line.substr(std::char_traits<char>::length(invitationKeyLine));
        }
        // Messages without an invitation key line are left out.
        if (!letter.email.empty() && !letter.key.empty())
            letters.push_back(std::move(letter));
    }
    // Names begin with the epoch second, so path order follows time; within one second the random
    // part decides.
    std::sort(letters.begin(), letters.end(), [](const Letter &a, const Letter &b) { return a.file < b.file; });
    return letters;
}

} // namespace tl::service
