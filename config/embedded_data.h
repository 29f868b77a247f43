// Files compiled into the program's read-only data, for ELF and PE/COFF objects alike. An assembler source
// (.S) includes this header and names each file with
//     valdrune_embed <name>, "<file>"
// and C++ declares the bytes with VALDRUNE_EMBEDDED(<name>): <name> is the first byte, <name>_end one past
// the last. The bytes go through an assembler source of their own rather than a compiler's top-level asm:
// PE/COFF has no section stack (.previous, .pushsection), and a top-level asm that leaves its section
// makes the compiler put what follows into the wrong one.
#pragma once

#ifdef __ASSEMBLER__
// clang-format off

#if defined(__ELF__)
#define VALDRUNE_READ_ONLY_DATA .section .rodata
// The data needs no executable stack.
.section .note.GNU-stack, "", %progbits
#elif defined(_WIN32)
#define VALDRUNE_READ_ONLY_DATA .section .rdata, "dr"
#else
#error "embedded data needs ELF or PE/COFF objects"
#endif

.macro valdrune_embed name:req, file:req
  VALDRUNE_READ_ONLY_DATA
  .balign 16
  .globl \name
\name:
  .incbin "\file"
  .globl \name\()_end
\name\()_end:
.endm

// clang-format on
#else

#define VALDRUNE_EMBEDDED(name) extern "C" const unsigned char name[], name##_end[]

#endif
