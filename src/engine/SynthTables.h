// The engine's program-wide lookup tables: sine and cosine (65,536 floats
// per cycle), the note frequencies (128 doubles) and the band-limited
// sawtooth and triangle tables (256 rows of 2,048 floats, row r holding r
// harmonics). Generated code reads them by absolute address, so all of them
// live in low memory.
//
// The wave tables are kept in the files "saw2KtablePF.dat" and
// "tri2KtablePF.dat" (the table's bytes, little-endian, no header) so that
// later starts read instead of computing them. A file is taken only when it
// has exactly the table's size and every value is finite with a magnitude
// of at most 1; otherwise the table is computed and the file written again.
//
// A wave table is filled on a worker thread in the authoring tool and on the
// caller's thread in an exported product. Nothing reads it before its fill
// has ended: GetSawTable and GetTriangleTable wait for it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/SynthTableMath.h"
#include "platform/mfc/String.h"

enum class WaveShape { kSawtooth, kTriangle };

// "saw2KtablePF.dat" or "tri2KtablePF.dat".
const char* WaveTableFileName(WaveShape shape);

// Builds the sine, cosine and note tables once; later calls return at once.
// From the first call on the assemblers write the tables' addresses for the
// names "sine", "sawtooth" and "triangle" (the wave tables once filled).
// The tables stay null when low memory is exhausted (reported). [any]
void BuildSynthTables();

// The address the assemblers write for a table name ("sine", "sawtooth",
// "triangle", the table kinds of codegen/assemblers/OnePassAssembler.h): the table's
// first element, below 2 GiB; 0 while the table does not exist. A wave
// table is filled (or waited for) before its address is given out. [gui]
uint32_t SynthTableAddress(int tableKind);

// The tables of BuildSynthTables; null before it ran. [any]
const float* GetSineTable();
const float* GetCosineTable();
const double* GetNoteTable();

// The address ranges [first, last) of the tables built so far (a wave
// table once filled; nothing waits): nothing writes them while code runs.
// [any]
std::vector<std::pair<uint32_t, uint32_t>> SynthTableRanges();

// Start filling the wave table once; later calls return at once, also while
// the first fill runs. Called before compiling code that reads the table.
// [gui]
void LoadSawTable();
void LoadTriangleTable();

// The filled wave table, starting the fill when nobody has yet and waiting
// for it to end; null when low memory is exhausted. [gui]
const float* GetSawTable();
const float* GetTriangleTable();

// The folder of the wave-table files: the program's folder in an exported
// product, else the install folder; the folder of the running program file
// when that one is not known. No trailing separator. [gui]
CString GetWaveTableFolder();

// The folder against which components resolve relative file names: the
// program's folder in an exported product; else the folder of the engine's
// schematic path when it has one; else the install folder. [gui]
CString GetDefaultFolder(const CString& schematicPath);

// Frees the tables, after waiting for fills still running. Called once at
// exit, after every audio device has stopped, since generated code reads the
// tables until then. Everything can be built again afterwards. [gui]
void FreeSynthTables();

// Reads the table file at `path` into `table` when it is valid (see the file
// comment); otherwise computes the table from the sine (sawtooth) or cosine
// (triangle) table and writes the file (through a temporary file and a
// rename; a file that cannot be written is left alone). True when the table
// came from the file. [any]
bool FillWaveTable(WaveShape shape, float* table, const float* trig, const CString& path);

// Whether the file at `path` holds a valid table; when it does, `table`
// receives it (else `table` may hold part of the file). [any]
bool ReadWaveTableFile(const CString& path, float* table);
