// Advice to the system about memory that is about to be filled.
#pragma once

#include <cstddef>

namespace valdrune {

// A block of megabytes about to be written from its start: every 4 KiB that is first touched costs a page
// fault, so ask for huge pages where the system offers them (one fault for each 2 MiB). Elsewhere, and for a
// block too small to hold one, nothing happens.
void advise_huge_pages(void* data, std::size_t size);

}  // namespace valdrune
