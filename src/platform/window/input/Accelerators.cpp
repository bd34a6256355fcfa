/*
 * Keeps accelerator tables on the heap and turns matching key messages into WM_COMMAND. A handle
 * is the table's own address, and the set of live tables decides whether a handle is accepted
 * before it is dereferenced. Created tables last until destroyed; registered ones are also held in
 * a map by resource id, which makes destruction refuse them. Translation tries rows in order and
 * stops at the first match.
 */
#include "platform/window/input/Accelerators.h"

#include <map>
#include <memory>
#include <set>

#include "platform/window/Layer_p.h"

namespace {

struct AcceleratorTable {
    std::vector<ACCEL> rows;
};

std::set<AcceleratorTable*>& LiveTables()
{
    // Allocated and never deleted, so the set outlasts static destruction at exit.
    static auto* tables = new std::set<AcceleratorTable*>;
    return *tables;
}

// Registered tables live for the whole run.
std::map<UINT, AcceleratorTable*>& Resources()
{
    static auto* resources = new std::map<UINT, AcceleratorTable*>;
    return *resources;
}

AcceleratorTable* TableOf(HACCEL table)
{
    auto* t = reinterpret_cast<AcceleratorTable*>(table);
    // Looks the address up without reading through it, so null or a destroyed table's handle gives
    // null.
    return t && LiveTables().count(t) ? t : nullptr;
}

bool Held(UINT vk)
{
    return GetKeyState(int(vk)) < 0;
}

bool Matches(const ACCEL& row, const MSG& msg)
{
    if (row.fVirt & FVIRTKEY) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
            return false;
        // Modifiers must agree both ways: a row for Ctrl+S (FCONTROL alone) fails while Shift is
        // also down, because true != false.
        return msg.wParam == row.key && Held(VK_SHIFT) == bool(row.fVirt & FSHIFT)
            && Held(VK_CONTROL) == bool(row.fVirt & FCONTROL) && Held(VK_MENU) == bool(row.fVirt & FALT);
    }
    return msg.message == WM_CHAR && msg.wParam == row.key && Held(VK_MENU) == bool(row.fVirt & FALT);
}

} // namespace

HACCEL CreateAcceleratorTable(const ACCEL* rows, int count)
{
    PF_ASSERT_GUI();
    if (!rows || count <= 0)
        return nullptr;
    auto* table = new AcceleratorTable{std::vector<ACCEL>(rows, rows + count)};
    LiveTables().insert(table);
    return reinterpret_cast<HACCEL>(table);
}

BOOL DestroyAcceleratorTable(HACCEL handle)
{
    PF_ASSERT_GUI();
    AcceleratorTable* table = TableOf(handle);
    if (!table)
        return FALSE;
    for (const auto& [id, registered] : Resources())
        if (registered == table)
            return FALSE; // a resource stays
    LiveTables().erase(table);
    delete table;
    return TRUE;
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name)
{
    PF_ASSERT_GUI();
    if (!IS_INTRESOURCE(name))
        return nullptr;
    auto it = Resources().find(UINT(reinterpret_cast<ULONG_PTR>(name)));
    return it == Resources().end() ? nullptr : reinterpret_cast<HACCEL>(it->second);
}

int TranslateAccelerator(HWND hwnd, HACCEL handle, LPMSG msg)
{
    PF_ASSERT_GUI();
    AcceleratorTable* table = TableOf(handle);
    if (!table || !msg || !hwnd)
        return 0;
    for (const ACCEL& row : table->rows) {
        if (Matches(row, *msg)) {
            ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(row.cmd, 1), 0);
            // Returns straight after the send, so the rows aren't touched again if the command's
            // handler destroys or replaces the table.
            return 1;
        }
    }
    return 0;
}

void pf::ui::RegisterAcceleratorResource(UINT resourceId, std::vector<ACCEL> rows)
{
    AcceleratorTable*& table = Resources()[resourceId];
    if (!table) {
        table = new AcceleratorTable;
        LiveTables().insert(table);
    }
    // Only the rows change; the table's address stays, so handles already loaded see the new rows.
    table->rows = std::move(rows);
}
