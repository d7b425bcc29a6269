// SPDX-License-Identifier: GPL-3.0-or-later
// Bundle texts pasted or received as an item's content: decode never raises, and whatever decodes
// writes back to a text that decodes to the same files.

#include "Check.h"

#include "work/FolderSelection.h"

#include <cstddef>
#include <cstdint>

using namespace tl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto files = SharedFile::decode(text);
    if (!files)
        return 0;
    const QString written = SharedFile::text(*files);
    FUZZ_CHECK(written.startsWith(SharedFile::prefix));
    const auto again = SharedFile::decode(written);
    FUZZ_CHECK(again && *again == *files);
    FUZZ_CHECK(SharedFile::text(*again) == written);
    return 0;
}
