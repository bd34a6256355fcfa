/*
 * Builds the lookup tables in low memory, keeps the wave tables in files, and gives out pointers
 * and addresses for generated code. BuildSynthTables computes the sine, cosine and note tables
 * together, while a wave table has a slot whose fill is started by the first load or get call and
 * runs on a worker thread or in the caller. A fill reads the table's file, or computes the table
 * from the sine or cosine table and writes the file, then marks the slot ready and wakes the
 * waiting getters. One mutex guards the pointers and flags, and FreeSynthTables waits for running
 * fills before it gives the memory back.
 */
#include "engine/SynthTables.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "codegen/assemblers/AsmTableAddress.h"
#include "codegen/languages/Code.h"
#include "settings/AppPaths.h"
#include "settings/ProductFlags.h"
#include "platform/lowmem/LowMem.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Numbers.h"
#include "platform/win32/Locks.h"
#include "platform/win32/Paths.h"

namespace {

// One wave table and the state of its fill. A slot whose allocation failed also becomes ready, so
// ready with a null table means that no table is coming.
struct WaveTableSlot {
    // A program that ends without FreeSynthTables (an early exit) still has
    // to wait for a running fill: a thread left joinable here would abort
    // the exit.
    ~WaveTableSlot()
    {
        if (worker.joinable())
            worker.join();
    }

    float* table = nullptr;
    bool started = false;   // the fill was asked for
    bool ready = false;     // the fill has ended
    std::thread worker;
};

// Guards every pointer and flag below; the fills run without it.
std::mutex g_tableMutex;
// Shared by both slots, so it is signalled with notify_all and a waiter rechecks its own slot.
std::condition_variable g_fillEnded;
bool g_trigBuilt = false;
float* g_sine = nullptr;
float* g_cosine = nullptr;
double* g_notes = nullptr;
WaveTableSlot g_waveSlots[2];

WaveTableSlot& SlotOf(WaveShape shape)
{
    return g_waveSlots[shape == WaveShape::kSawtooth ? 0 : 1];
}

CString JoinPath(const CString& folder, const char* name)
{
    CString path = folder;
    path += pf::kPathSeparator;
    path += name;
    return path;
}

// The whole table, or false.
bool WriteWaveTableFile(const CString& path, const float* table)
{
    const std::string native = pf::ToNativePath(path.std());
    std::string temporary;
    CFile file;
    if (!pf::OpenSaveTemporary(file, native, temporary))
        return false;
    try {
        // The archive is closed before the file beneath it, because closing flushes its 4096-byte
        // buffer. The rename comes last, so the final name goes only to a file written to its end.
        CArchive archive(&file, CArchive::store, 4096);
        archive.Write(table, UINT(kWaveTableBytes));
        archive.Close();
        file.Close();
        CFile::Rename(temporary.c_str(), native.c_str());
    } catch (const CException&) {
        file.Abort();
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Runs on the worker thread (or the caller's): reads or computes the table,
// then tells the waiting readers.
void FillSlot(WaveShape shape, CString path)
{
    // Must run without g_tableMutex held, since BuildSynthTables and the getters lock it
    // themselves and std::mutex is not recursive.
    BuildSynthTables();
    const float* trig = shape == WaveShape::kSawtooth ? GetSineTable() : GetCosineTable();
    WaveTableSlot& slot = SlotOf(shape);
    // slot.table can be read without the mutex: LoadWaveTable set it before the fill began, and
    // FreeSynthTables clears it only after ready is set.
    if (slot.table && trig)
        FillWaveTable(shape, slot.table, trig, path);
    // Setting ready under the mutex keeps a reader that has just tested it, but does not sleep
    // yet, from missing the wake-up.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    slot.ready = true;
    g_fillEnded.notify_all();
}

void LoadWaveTable(WaveShape shape)
{
    WaveTableSlot& slot = SlotOf(shape);
    {
        std::lock_guard<std::mutex> lock(g_tableMutex);
        if (slot.started)
            return;
        // Claims the slot before the mutex is released, so a second caller neither allocates nor
        // fills.
        slot.started = true;
        slot.table = static_cast<float*>(pf::LowAlloc(kWaveTableBytes));
        if (!slot.table) {
            // With a null table and ready set, the getters return null instead of waiting. No
            // later call tries again until FreeSynthTables resets started.
            slot.ready = true;
            g_fillEnded.notify_all();
            return;
        }
    }
    // The folder is looked up here, on the caller's thread and without the
    // lock: it reads the settings and may show a message.
    const CString path = JoinPath(GetWaveTableFolder(), WaveTableFileName(shape));
    if (g_bExportedProduct) {
        FillSlot(shape, path);
        return;
    }
    // The handle is stored under the mutex because FreeSynthTables moves it out under the same
    // one. The lambda copies shape and path, since this call may have returned before the thread
    // uses them.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    slot.worker = std::thread([shape, path] {
        pf::SetThreadRole(pf::ThreadRole::Worker);
        FillSlot(shape, path);
    });
}

const float* WaitForWaveTable(WaveShape shape)
{
    LoadWaveTable(shape);
    std::unique_lock<std::mutex> lock(g_tableMutex);
    WaveTableSlot& slot = SlotOf(shape);
    // The predicate is tested before sleeping, so a table that is already filled is returned
    // without a wait.
    g_fillEnded.wait(lock, [&slot] { return slot.ready; });
    return slot.table;
}

} // namespace

const char* WaveTableFileName(WaveShape shape)
{
    return shape == WaveShape::kSawtooth ? "saw2KtablePF.dat" : "tri2KtablePF.dat";
}

uint32_t SynthTableAddress(int tableKind)
{
    const void* table = nullptr;
    switch (tableKind) {
    case kTableSine:
        table = GetSineTable();
        break;
    case kTableSawtooth:
        table = GetSawTable();
        break;
    case kTableTriangle:
        table = GetTriangleTable();
        break;
    default:
        break;
    }
    return table ? pf::Low32(table) : 0;
}

void BuildSynthTables()
{
    // Texts that name a table are assembled with its address from now on.
    SetAsmTableAddressSource(&SynthTableAddress);
    // Held during the whole computation: a second caller waits here and then finds g_trigBuilt
    // set.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    if (g_trigBuilt)
        return;
    float* sine = static_cast<float*>(pf::LowAlloc(kTrigTableSize * sizeof(float)));
    float* cosine = static_cast<float*>(pf::LowAlloc(kTrigTableSize * sizeof(float)));
    double* notes = static_cast<double*>(pf::LowAlloc(kNoteCount * sizeof(double)));
    // All three or none: after a partial failure g_trigBuilt stays false, and the next call
    // allocates afresh.
    if (!sine || !cosine || !notes) {
        pf::LowFree(sine);
        pf::LowFree(cosine);
        pf::LowFree(notes);
        return;
    }
    ComputeNoteTable(notes);
    ComputeTrigTables(sine, cosine);
    g_sine = sine;
    g_cosine = cosine;
    g_notes = notes;
    g_trigBuilt = true;
}

const float* GetSineTable()
{
    // Waits while another thread is inside BuildSynthTables, so the result is either null or a
    // complete table.
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_sine;
}

const float* GetCosineTable()
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_cosine;
}

const double* GetNoteTable()
{
    std::lock_guard<std::mutex> lock(g_tableMutex);
    return g_notes;
}

std::vector<std::pair<uint32_t, uint32_t>> SynthTableRanges()
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    auto add = [&ranges](const void* table, size_t bytes) {
        // The second value is one past the last byte: a sine table at 0x10000000 gives 0x10000000
        // and 0x10040000, for 65,536 floats of 4 bytes.
        if (table)
            ranges.emplace_back(pf::Low32(table), uint32_t(pf::Low32(table) + bytes));
    };
    std::lock_guard<std::mutex> lock(g_tableMutex);
    add(g_sine, kTrigTableSize * sizeof(float));
    add(g_cosine, kTrigTableSize * sizeof(float));
    add(g_notes, kNoteCount * sizeof(double));
    for (const WaveTableSlot& slot : g_waveSlots)
        add(slot.ready ? slot.table : nullptr, kWaveTableBytes);
    return ranges;
}

void LoadSawTable()
{
    LoadWaveTable(WaveShape::kSawtooth);
}

void LoadTriangleTable()
{
    LoadWaveTable(WaveShape::kTriangle);
}

const float* GetSawTable()
{
    return WaitForWaveTable(WaveShape::kSawtooth);
}

const float* GetTriangleTable()
{
    return WaitForWaveTable(WaveShape::kTriangle);
}

CString GetWaveTableFolder()
{
    CString folder = g_bExportedProduct ? GetExeFolder() : GetInstallFolder();
    if (folder.IsEmpty())
        folder = GetFolderOfPath(CString(pf::GetModuleFileName()));
    return folder;
}

CString GetDefaultFolder(const CString& schematicPath)
{
    if (g_bExportedProduct)
        return GetExeFolder();
    if (!schematicPath.IsEmpty())
        return GetFolderOfPath(schematicPath);
    return GetInstallFolder();
}

void FreeSynthTables()
{
    std::thread workers[2];
    {
        // The threads are moved out under the mutex but joined without it. A running fill needs
        // the mutex to finish, so joining while holding it would never end.
        std::lock_guard<std::mutex> lock(g_tableMutex);
        for (int i = 0; i < 2; ++i)
            workers[i] = std::move(g_waveSlots[i].worker);
    }
    for (std::thread& worker : workers)
        if (worker.joinable())
            worker.join();

    std::unique_lock<std::mutex> lock(g_tableMutex);
    // A fill on another caller's thread (exported product) ends on its own.
    g_fillEnded.wait(lock, [] {
        // A slot that was never started is skipped, as nothing would ever set its ready flag.
        for (const WaveTableSlot& slot : g_waveSlots)
            if (slot.started && !slot.ready)
                return false;
        return true;
    });
    for (WaveTableSlot& slot : g_waveSlots) {
        pf::LowFree(slot.table);
        slot.table = nullptr;
        slot.started = false;
        slot.ready = false;
    }
    pf::LowFree(g_sine);
    pf::LowFree(g_cosine);
    pf::LowFree(g_notes);
    g_sine = g_cosine = nullptr;
    g_notes = nullptr;
    g_trigBuilt = false;
}

bool ReadWaveTableFile(const CString& path, float* table)
{
    CFile file;
    if (!file.Open(CString(pf::ToNativePath(path.std())), CFile::modeRead | CFile::shareDenyNone))
        return false;
    try {
        // Checked before reading: 256 rows of 2,048 floats make 2,097,152 bytes, and a file of
        // another length is refused.
        if (file.GetLength() != kWaveTableBytes) {
            file.Abort();
            return false;
        }
        CArchive archive(&file, CArchive::load, 4096);
        archive.Read(table, UINT(kWaveTableBytes));
        archive.Close();
    } catch (const CException&) {
        file.Abort();
        return false;
    }
    file.Abort();
    // By now table already holds the file's values, so after a refusal here it has to be filled
    // anew, as FillWaveTable does.
    for (int i = 0; i < kWaveTableValues; ++i)
        if (!std::isfinite(table[i]) || std::fabs(table[i]) > 1.0f)
            return false;
    return true;
}

bool FillWaveTable(WaveShape shape, float* table, const float* trig, const CString& path)
{
    if (ReadWaveTableFile(path, table))
        return true;
    // SumHarmonics clears the table and writes the rows again, so nothing of a refused file
    // remains.
    if (shape == WaveShape::kSawtooth)
        ComputeSawTable(table, trig);
    else
        ComputeTriangleTable(table, trig);
    // The result is ignored because the table in memory is complete either way; false below means
    // computed, not failed.
    WriteWaveTableFile(path, table);
    return false;
}
