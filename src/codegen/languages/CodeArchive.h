// The stored form of a code block inside the schematic binary format: the
// layouts the reader accepts, by file version. CCode::Store, CCode::Load,
// CVar::Write and CVar::Read (Code.h, Var.h) read and write it.
//
// Record of a block: input count (8 bits), per input its type byte and name;
// the same for the outputs; variable count (16 bits) and the variable
// records; the init code and the code of stages 1 to 3, each as a 32-bit size
// and the bytes; the stage table sites and the init table sites, each as an
// 8-bit count and per site its kind byte and 16-bit offset.
//
// Record of a variable: type byte, name, 32-bit value (float bits, int, or an
// array's element count), 32-bit data offset, 16-bit site count and per site
// a 32-bit offset, stage byte and word byte; an array then has its fill mode
// byte and the mode's values (one float for mode 1, low and high for mode 2).
#pragma once

// The version every block is written in.
inline constexpr int kCodeFileVersion = 94;

// From these file versions on, the record holds the part named.
// clang-format off
inline constexpr int kCodeVersionStageTableSites = 26;  // stage table sites
inline constexpr int kCodeVersionTypedVars       = 36;  // a type byte before each variable record
inline constexpr int kCodeVersionInitCode        = 37;  // the init code
inline constexpr int kCodeVersionArrayInit       = 38;  // an array's fill mode and values
inline constexpr int kCodeVersionSiteOffsets32   = 39;  // 32-bit variable site offsets (16-bit signed before)
inline constexpr int kCodeVersionInitTableSites  = 92;  // init table sites
// clang-format on
