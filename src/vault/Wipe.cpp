// SPDX-License-Identifier: GPL-3.0-or-later
#include "Wipe.h"

#include <openssl/crypto.h>

namespace tl {

// Only a buffer that is allocated and not shared is written: isDetached() is false for shared and for
// static text. Its whole capacity goes, so that characters left past the end by an earlier shortening
// go too; the allocation stays with the emptied holder until it lets go.

void wipe(QString &text) {
    if (text.capacity() == 0 || !text.isDetached()) {
        text = QString();
        return;
    }
    OPENSSL_cleanse(text.data(), size_t(text.capacity()) * sizeof(QChar));
    text.resize(0);
}

void wipe(QByteArray &bytes) {
    if (bytes.capacity() == 0 || !bytes.isDetached()) {
        bytes = QByteArray();
        return;
    }
    OPENSSL_cleanse(bytes.data(), size_t(bytes.capacity()));
    bytes.resize(0);
}

} // namespace tl
