#include "platform/Heap.h"

#include <malloc.h>

namespace tl {

void giveBackFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace tl
