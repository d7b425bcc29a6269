// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tl {

// Hands the pages that the heaps hold free back to the system. A large decode on a worker thread frees
// its parse tree into that thread's heap, where the main thread's allocations never reuse it: without
// this it would stay resident for as long as the application runs.
void giveBackFreedMemory();

// Holds every heap to a fixed threshold above which its free top goes back to the system. By default
// the C library raises the threshold each time a large block is freed (to twice its size, up to tens of
// megabytes), and the heap of a worker thread then keeps megabytes of free top resident, which
// giveBackFreedMemory does not reach. Called once at start, before any other thread.
void keepHeapsTrimmed();

} // namespace tl
