#pragma once

// The bytes that the program's own code has mapped from the system and not
// unmapped yet: its large blocks of text (LargeBlock), which the
// allocator's figures leave out. A benchmark that asks for them links
// mapped_blocks.cpp with the linker's --wrap=mmap and --wrap=munmap, which
// send the calls that its own objects and the program's static libraries
// make to the counting functions there, and leave the calls of the system's
// and Qt's shared libraries (the allocator's among them) alone.

#include <cstddef>

namespace quorvane::bench {

std::size_t mapped_block_bytes();

}  // namespace quorvane::bench
