// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Heap.h"

#include <malloc.h>

namespace tl {

namespace {

// The library's own starting threshold, kept: a free top larger than this goes back.
constexpr int heapTrimThreshold = 128 * 1024;

} // namespace

void giveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void keepHeapsTrimmed() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, heapTrimThreshold);
#endif
}

} // namespace tl
