// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bytes of a credential that this process hands on (to a command's environment, a file, the masking of
// its output): in pages of their own that are kept out of swap and out of core dumps where the system
// allows it, and wiped before they go back. Its size is fixed when it is made, so the bytes are never
// copied to a larger block behind the holder's back.

#include <QByteArrayView>

#include <cstddef>

namespace tl::cli {

class SecretBuffer {
public:
    SecretBuffer() = default;
    // A copy of bytes, with room for extra more bytes (and a closing NUL, always).
    explicit SecretBuffer(QByteArrayView bytes, qsizetype extra = 0);
    ~SecretBuffer();
    SecretBuffer(SecretBuffer &&other) noexcept;
    SecretBuffer &operator=(SecretBuffer &&other) noexcept;
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;

    // Appends within the room given at construction; false (and nothing appended) beyond it.
    bool append(QByteArrayView bytes);
    // Takes the first count bytes away, moving the rest to the front and wiping the place it left.
    void removeFront(qsizetype count);
    // Zeroes the bytes and empties the buffer; the pages stay until it goes.
    void wipe();

    const char *data() const { return start; }
    qsizetype size() const { return used; }
    bool empty() const { return used == 0; }
    QByteArrayView view() const { return {start, used}; }

private:
    void release();

    char *start = nullptr;
    qsizetype used = 0;
    qsizetype room = 0; // usable bytes, the closing NUL not counted
    std::size_t mapped = 0;
};

} // namespace tl::cli
