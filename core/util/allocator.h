#pragma once

namespace varelo {

// Process-wide allocator settings of the program; called first thing in main().
void tuneAllocator();

} // namespace varelo
