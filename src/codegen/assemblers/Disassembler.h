// Listing of generated machine code for diagnostic outputs.
//
// Only the encodings that the program's own assemblers write are known, each
// by its exact leading bytes; anything else ends a listing. No byte at or past
// the given size is ever read, so a truncated or foreign buffer is safe to
// list.
#pragma once

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

// The listing of the code of `size` bytes at `code`: one line per
// instruction, each ending in "\r\n", at most 400 lines. [any]
CString DisassembleCode(const BYTE* code, int size);

// The line of the instruction at code + offset (ending in "\r\n"); advances
// offset past it. An unknown encoding, or one whose bytes would reach past
// `size`, gives an empty text and leaves offset unchanged. [any]
CString DisassembleInstruction(const BYTE* code, int size, int& offset);
