#pragma once

namespace tolvi {

// Sets the C allocator up for a program that runs for weeks; call first thing in main(), before
// any thread starts. glibc raises the size from which it serves a block from a mapping of its own
// each time such a block is freed (up to 32 MB), and the free space its heaps keep with it: after
// the first image of a few MB has gone, every later image, long text and decoded tile below that
// size is carved out of the heaps, and the holes they leave stay resident for good. Held at
// glibc's starting value, blocks from 128 KB up go back to the system as they are freed, and the
// heaps give back free space at their tops as in a program that has just started.
void applyAllocatorSettings();

} // namespace tolvi
