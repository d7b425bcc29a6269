#pragma once

namespace tl {

// Hands the pages that the heaps hold free back to the system. A large decode on a worker thread frees
// its parse tree into that thread's heap, where the main thread's allocations never reuse it: without
// this it would stay resident for as long as the application runs.
void giveBackFreedMemory();

} // namespace tl
