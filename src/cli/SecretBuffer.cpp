// SPDX-License-Identifier: GPL-3.0-or-later
#include "SecretBuffer.h"

#include "vault/Problem.h"

#include <QCoreApplication>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace tl::cli {

namespace {

// Holds a credential in an anonymous mapping of whole pages, fixed in size at construction.
// Appending and removing work in place within that room and keep a NUL after the last byte. Moving
// hands the mapping over, and release wipes it before unmapping.
std::size_t pageRounded(std::size_t bytes) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // With pages of 4096 bytes, 4096 stays 4096 and 4097 becomes 8192.
    return (bytes + page - 1) / page * page;
}

} // namespace

SecretBuffer::SecretBuffer(QByteArrayView bytes, qsizetype extra) {
    room = bytes.size() + extra;
    // The added byte holds the closing NUL, so even an empty buffer maps a page.
    mapped = pageRounded(std::size_t(room) + 1);
    void *pages = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw SystemError(QCoreApplication::translate("Tessaloom", "Memory for a credential could not be set aside."));
    start = static_cast<char *>(pages);
    // Best effort: a low locked-memory limit or a system without these leaves the pages as they are.
    ::mlock(start, mapped);
    ::madvise(start, mapped, MADV_DONTDUMP);
    if (!bytes.isEmpty())
        std::memcpy(start, bytes.data(), std::size_t(bytes.size()));
    used = bytes.size();
    start[used] = '\0';
}

SecretBuffer::~SecretBuffer() { release(); }

SecretBuffer::SecretBuffer(SecretBuffer &&other) noexcept
    : start(std::exchange(other.start, nullptr)), used(std::exchange(other.used, 0)),
      room(std::exchange(other.room, 0)), mapped(std::exchange(other.mapped, 0)) {}

SecretBuffer &SecretBuffer::operator=(SecretBuffer &&other) noexcept {
    if (this != &other) {
        // The old mapping is wiped and unmapped before its pointer is replaced.
        release();
        start = std::exchange(other.start, nullptr);
        used = std::exchange(other.used, 0);
        room = std::exchange(other.room, 0);
        mapped = std::exchange(other.mapped, 0);
    }
    return *this;
}

bool SecretBuffer::append(QByteArrayView bytes) {
    // Compared with the room left, so no sum can overflow.
    if (!start || bytes.size() > room - used)
        return false;
    if (!bytes.isEmpty())
        std::memcpy(start + used, bytes.data(), std::size_t(bytes.size()));
    used += bytes.size();
    start[used] = '\0';
    return true;
}

void SecretBuffer::removeFront(qsizetype count) {
    count = std::clamp(count, qsizetype(0), used);
    if (count == 0)
        return;
    // The ranges may overlap, hence memmove. Taking 3 of 10 bytes moves 7 to the front and wipes
    // the last 3.
    std::memmove(start, start + count, std::size_t(used - count));
    OPENSSL_cleanse(start + used - count, std::size_t(count));
    used -= count;
    start[used] = '\0';
}

void SecretBuffer::wipe() {
    if (start)
        OPENSSL_cleanse(start, mapped);
    used = 0;
}

void SecretBuffer::release() {
    if (!start)
        return;
    // OPENSSL_cleanse is not optimised away, as a plain memset before unmapping could be.
    OPENSSL_cleanse(start, mapped);
    ::munlock(start, mapped);
    ::munmap(start, mapped);
    start = nullptr;
    used = room = 0;
    mapped = 0;
}

} // namespace tl::cli
