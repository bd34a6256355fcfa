/*
 * Keeps each menu as a heap-allocated MenuData tree whose address serves as its HMENU, and builds
 * the work of CMenu and CCmdUI on it. A handle is looked up among the live menus before it is
 * used, so a stale one makes the call fail instead of reaching freed memory. A popup belongs to
 * the one menu that holds it, recorded in its parent link, and is freed with it. TrackPopupMenu
 * first sends the owner WM_INITMENUPOPUP, the moment for the CCmdUI pass that routes each command
 * id and adjusts the items, and only then runs the back end's modal menu.
 */
#include "platform/window/controls/Menu.h"

#include <map>
#include <memory>
#include <set>

#include "platform/win32/Locks.h"
#include "platform/window/Layer_p.h"

namespace pf::ui::detail {

struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    std::string text;
    MenuData* popup = nullptr; // owned
};

struct MenuData {
    std::vector<MenuItem> items;
    MenuData* parent = nullptr;    // the menu holding this one as a popup
    std::unique_ptr<CMenu> object; // the permanent object of FromHandle
};

namespace {

// The menus that exist now. The set is allocated once and not freed, so a CMenu with static
// storage can still look up its handle while the program exits.
std::set<MenuData*>& LiveMenus()
{
    static auto* menus = new std::set<MenuData*>;
    return *menus;
}

std::map<UINT, std::vector<pf::ui::MenuResourceRow>>& MenuResources()
{
    static auto* resources = new std::map<UINT, std::vector<pf::ui::MenuResourceRow>>;
    return *resources;
}

// Texts of registered rows live as long as the registration.
std::vector<std::unique_ptr<std::string>>& ResourceTexts()
{
    static auto* texts = new std::vector<std::unique_ptr<std::string>>;
    return *texts;
}

// Turns a handle into its menu by comparing the pointer value with the live set before anything is
// read through it. Null and destroyed handles both answer null, which callers take as failure.
MenuData* DataOf(HMENU menu)
{
    auto* data = reinterpret_cast<MenuData*>(menu);
    return data && LiveMenus().count(data) ? data : nullptr;
}

HMENU HandleOf(MenuData* data)
{
    return reinterpret_cast<HMENU>(data);
}

MenuData* NewMenu()
{
    auto* data = new MenuData;
    LiveMenus().insert(data);
    return data;
}

// Permanent objects of destroyed menus: callers may still hold them, so they
// stay (without a menu) until the end of the run.
std::vector<std::unique_ptr<CMenu>>& RetiredObjects()
{
    static std::vector<std::unique_ptr<CMenu>> retired;
    return retired;
}

// Frees a menu with all its popups, children first. It does not touch the menu that holds data, so
// the caller must cut that link first or the parent keeps a dangling popup pointer.
void Free(MenuData* data)
{
    for (MenuItem& item : data->items)
        if (item.popup)
            Free(item.popup);
    LiveMenus().erase(data);
    if (data->object) {
        data->object->m_hMenu = nullptr;
        RetiredObjects().push_back(std::move(data->object));
    }
    delete data;
}

// The parent's item stays in place with a null popup, so the positions of the other items do not
// shift.
void UnhookFromParent(MenuData* data)
{
    if (MenuData* parent = data->parent) {
        for (MenuItem& item : parent->items)
            if (item.popup == data)
                item.popup = nullptr;
        data->parent = nullptr;
    }
}

// The item by position or by command (searched through the popups too).
MenuItem* FindItem(MenuData* data, UINT idOrPosition, UINT flags)
{
    // Accepting null here lets callers pass DataOf's answer straight in, and lets the search below
    // pass item.popup for items that have none.
    if (!data)
        return nullptr;
    // A position counts in this menu alone; only a search by command goes down into popups. The
    // pointer answered points into the items vector, so adding or removing items there makes it
    // invalid.
    if (flags & MF_BYPOSITION)
        return idOrPosition < data->items.size() ? &data->items[idOrPosition] : nullptr;
    for (MenuItem& item : data->items) {
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == idOrPosition)
            return &item;
        if (MenuItem* inner = FindItem(item.popup, idOrPosition, flags))
            return inner;
    }
    return nullptr;
}

// Fills item from the caller's arguments without changing any menu, so a refusal needs no undoing.
// A popup that already has a parent is refused: two owners would free it twice. The parent link is
// set later, by Adopt.
bool MakeItem(UINT flags, UINT_PTR idNewItem, LPCTSTR text, MenuItem& item)
{
    // MF_BYPOSITION says how the caller addresses an item and is no property of the item, so it is
    // not stored.
    item.flags = flags & ~MF_BYPOSITION;
    item.text = text ? text : "";
    if (flags & MF_POPUP) {
        MenuData* popup = DataOf(reinterpret_cast<HMENU>(idNewItem));
        if (!popup || popup->parent)
            return false;
        item.popup = popup;
        item.id = 0;
    } else {
        item.id = (flags & MF_SEPARATOR) ? 0 : UINT(idNewItem);
    }
    return true;
}

void Adopt(MenuData* parent, MenuItem& item)
{
    if (item.popup)
        item.popup->parent = parent;
}

// Builds the items of rows[begin..end) at `depth` into data.
size_t BuildFromRows(
    MenuData* data, const std::vector<pf::ui::MenuResourceRow>& rows, size_t begin, int depth)
{
    size_t i = begin;
    // Stops at the first shallower row, which belongs to the caller's level. With depths 0 (a
    // popup), 1, 1, 0 the inner call starts at row 1, takes rows 1 and 2 and answers 3, where the
    // outer call goes on.
    while (i < rows.size() && rows[i].depth >= depth) {
        const pf::ui::MenuResourceRow& row = rows[i];
        if (row.depth > depth) {
            ++i; // a stray deeper row: skipped
            continue;
        }
        MenuItem item;
        item.flags = row.flags;
        item.id = (row.flags & (MF_POPUP | MF_SEPARATOR)) ? 0 : row.id;
        item.text = row.text ? row.text : "";
        ++i;
        if (row.flags & MF_POPUP) {
            item.popup = NewMenu();
            item.popup->parent = data;
            i = BuildFromRows(item.popup, rows, i, depth + 1);
        }
        data->items.push_back(std::move(item));
    }
    return i;
}

} // namespace

} // namespace pf::ui::detail

using namespace pf::ui::detail;

CMenu::~CMenu()
{
    // Objects made by FromHandle, and those that gave their menu up through Detach, do not own one
    // and leave it alone.
    if (!m_owns || !m_hMenu)
        return;
    MenuData* data = DataOf(m_hMenu);
    if (data && data->parent) {
        // Handed to another menu as a popup: that menu owns it now.
        m_hMenu = nullptr;
        return;
    }
    DestroyMenu();
}

// The CMenu is made on first request and kept in the menu's data, so repeated calls answer the
// same pointer. Its m_owns stays false: the object goes with the menu, not the menu with the
// object.
CMenu* CMenu::FromHandle(HMENU menu)
{
    MenuData* data = DataOf(menu);
    if (!data)
        return nullptr;
    if (!data->object) {
        data->object = std::make_unique<CMenu>();
        data->object->m_hMenu = menu;
    }
    return data->object.get();
}

BOOL CMenu::CreateMenu()
{
    if (m_hMenu)
        return FALSE;
    m_hMenu = HandleOf(NewMenu());
    m_owns = true;
    return TRUE;
}

// The model does not tell a menu bar from a popup; the difference lies in how the menu is used.
BOOL CMenu::CreatePopupMenu()
{
    return CreateMenu();
}

// Each call builds a separate menu from the registered rows, so changes to one loaded menu do not
// show in the next. An object that already has a menu is refused, as replacing the handle would
// lose that menu.
BOOL CMenu::LoadMenu(UINT resourceId)
{
    auto it = MenuResources().find(resourceId);
    if (m_hMenu || it == MenuResources().end())
        return FALSE;
    MenuData* data = NewMenu();
    BuildFromRows(data, it->second, 0, 0);
    m_hMenu = HandleOf(data);
    m_owns = true;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    MenuData* data = DataOf(m_hMenu);
    if (!data)
        return FALSE;
    // This must come before Free, which would otherwise leave the parent's item pointing at
    // deleted data.
    UnhookFromParent(data);
    // When this object is the menu's own FromHandle object, Free moves it to the retired ones
    // instead of deleting it, so the member writes below still reach a living object.
    Free(data);
    m_hMenu = nullptr;
    m_owns = false;
    return TRUE;
}

// Takes ownership: from here on the destructor destroys the menu, unless it hangs in another one
// by then.
BOOL CMenu::Attach(HMENU menu)
{
    if (m_hMenu || !DataOf(menu))
        return FALSE;
    m_hMenu = menu;
    m_owns = true;
    return TRUE;
}

// Gives the menu up without destroying it; the caller must attach, hang or destroy the handle, or
// the menu stays allocated.
HMENU CMenu::Detach()
{
    const HMENU menu = m_hMenu;
    m_hMenu = nullptr;
    m_owns = false;
    return menu;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idNewItem, LPCTSTR text)
{
    MenuData* data = DataOf(m_hMenu);
    MenuItem item;
    if (!data || !MakeItem(flags, idNewItem, text, item))
        return FALSE;
    Adopt(data, item);
    data->items.push_back(std::move(item));
    return TRUE;
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem, LPCTSTR text)
{
    MenuData* data = DataOf(m_hMenu);
    MenuItem item;
    if (!data || !MakeItem(flags, idNewItem, text, item))
        return FALSE;
    // Starts as an append. A position past the end is cut back to it (9 in a menu of 3 items gives
    // 3), and a command id that this level does not hold leaves the new item last.
    size_t at = data->items.size();
    if (flags & MF_BYPOSITION) {
        at = std::min<size_t>(position, data->items.size());
    } else {
        for (size_t i = 0; i < data->items.size(); ++i)
            if (data->items[i].id == position && !(data->items[i].flags & (MF_POPUP | MF_SEPARATOR)))
                at = i;
    }
    Adopt(data, item);
    data->items.insert(data->items.begin() + ptrdiff_t(at), std::move(item));
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags)
{
    MenuData* data = DataOf(m_hMenu);
    MenuItem* item = FindItem(data, position, flags);
    if (!item)
        return FALSE;
    // Taken before RemoveMenu erases the item and makes the pointer to it invalid. RemoveMenu also
    // clears the popup's parent link, so Free can follow directly.
    MenuData* popup = item->popup;
    RemoveMenu(position, flags);
    if (popup)
        Free(popup);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags)
{
    MenuData* data = DataOf(m_hMenu);
    if (!data)
        return FALSE;
    if (flags & MF_BYPOSITION) {
        if (position >= data->items.size())
            return FALSE;
        // The popup outlives its item; with the parent cleared it can be hung in another menu or
        // destroyed on its own.
        if (MenuData* popup = data->items[position].popup)
            popup->parent = nullptr;
        data->items.erase(data->items.begin() + ptrdiff_t(position));
        return TRUE;
    }
    // By command: the item may sit in a popup.
    std::vector<MenuData*> pending{data};
    // Scans a menu's whole level before taking up the popups found in it, and ends at the first
    // match, so one call removes at most one item.
    while (!pending.empty()) {
        MenuData* menu = pending.back();
        pending.pop_back();
        for (size_t i = 0; i < menu->items.size(); ++i) {
            MenuItem& item = menu->items[i];
            if (!(item.flags & (MF_POPUP | MF_SEPARATOR)) && item.id == position) {
                menu->items.erase(menu->items.begin() + ptrdiff_t(i));
                return TRUE;
            }
            if (item.popup)
                pending.push_back(item.popup);
        }
    }
    return FALSE;
}

// The new item replaces the old one completely, flags included: a check mark or grey state is lost
// unless the caller passes it again. A refused popup handle leaves the old item as it was.
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem, LPCTSTR text)
{
    MenuItem* item = FindItem(DataOf(m_hMenu), position, flags);
    MenuItem replacement;
    if (!item || !MakeItem(flags, idNewItem, text, replacement))
        return FALSE;
    // The item owns its old popup, so it is freed before the only pointer to it is overwritten.
    if (item->popup && item->popup != replacement.popup)
        Free(item->popup);
    Adopt(DataOf(m_hMenu), replacement);
    *item = std::move(replacement);
    return TRUE;
}

// The check argument carries both the way of addressing the item and the new state. Only the
// MF_CHECKED bit changes, so a greyed item stays greyed.
UINT CMenu::CheckMenuItem(UINT idOrPosition, UINT check)
{
    MenuItem* item = FindItem(DataOf(m_hMenu), idOrPosition, check);
    if (!item)
        return UINT(-1);
    const UINT old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

UINT CMenu::EnableMenuItem(UINT idOrPosition, UINT enable)
{
    MenuItem* item = FindItem(DataOf(m_hMenu), idOrPosition, enable);
    if (!item)
        return UINT(-1);
    const UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are cleared before the requested ones go in; MF_ENABLED is zero, so passing it
    // leaves the item enabled.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

UINT CMenu::GetMenuState(UINT idOrPosition, UINT flags) const
{
    const MenuItem* item = FindItem(DataOf(m_hMenu), idOrPosition, flags);
    if (!item)
        return UINT(-1);
    // For a popup the low byte holds the flags and the bits above it the item count: MF_POPUP
    // (0x10) with three items gives 0x310.
    if (item->popup)
        return (item->flags & 0xFF) | (UINT(item->popup->items.size()) << 8);
    return item->flags;
}

int CMenu::GetMenuItemCount() const
{
    MenuData* data = DataOf(m_hMenu);
    return data ? int(data->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int position) const
{
    MenuData* data = DataOf(m_hMenu);
    if (!data || position < 0 || size_t(position) >= data->items.size())
        return UINT(-1);
    const MenuItem& item = data->items[size_t(position)];
    return item.popup ? UINT(-1) : item.id;
}

// The object answered belongs to the popup's data; the caller must not delete it.
CMenu* CMenu::GetSubMenu(int position) const
{
    MenuData* data = DataOf(m_hMenu);
    if (!data || position < 0 || size_t(position) >= data->items.size())
        return nullptr;
    MenuData* popup = data->items[size_t(position)].popup;
    return popup ? FromHandle(HandleOf(popup)) : nullptr;
}

// An item not found empties text and answers 0, the same as an item without text.
int CMenu::GetMenuString(UINT idOrPosition, CString& text, UINT flags) const
{
    const MenuItem* item = FindItem(DataOf(m_hMenu), idOrPosition, flags);
    text = item ? CString(item->text) : CString();
    return text.GetLength();
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT)
{
    PF_ASSERT_GUI();
    if (!owner || !owner->m_hWnd || !DataOf(m_hMenu))
        return FALSE;
    // Handles are kept instead of pointers because the message below runs the owner's code, which
    // may destroy the window or the menu; both are looked up again before the menu opens.
    const HWND ownerHandle = owner->m_hWnd;
    const HMENU menu = m_hMenu;
    owner->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, FALSE));
    if (!DataOf(menu) || !Record(ownerHandle))
        return FALSE;
    UINT chosen = 0;
    {
        // The inner block limits the release and the raised modalDepth to the back end's modal
        // run; both end before the choice is handled.
        pf::GraphMutexReleaseScope release;
        ++L().modalDepth;
        chosen = TheBackend()->TrackPopupMenu(*this, CPoint(x, y), TopLevelOf(Record(ownerHandle)));
        --L().modalDepth;
    }
    if (flags & TPM_RETURNCMD)
        return BOOL(chosen);
    // Posted, so the command's handler runs from the message loop after this call has returned.
    // The handle is used because the owner may have gone while the menu was up.
    if (chosen && !(flags & TPM_NONOTIFY))
        ::PostMessage(ownerHandle, WM_COMMAND, MAKEWPARAM(WORD(chosen), 0), 0);
    return chosen != 0;
}

void CMenu::EndMenu()
{
    PF_ASSERT_GUI();
    if (TheBackend())
        TheBackend()->EndPopupMenu();
}

void pf::ui::RegisterMenuResource(UINT resourceId, std::vector<MenuResourceRow> rows)
{
    for (MenuResourceRow& row : rows) {
        // The rows' text pointers are redirected to copies, so the caller's strings may go. Each
        // copy has its own allocation because growing a vector of plain strings would move short
        // texts and break the pointers handed out before.
        ResourceTexts().push_back(std::make_unique<std::string>(row.text ? row.text : ""));
        row.text = ResourceTexts().back()->c_str();
    }
    MenuResources()[resourceId] = std::move(rows);
}

// Answers copies of one level, which later changes to the menu do not affect; pass an item's popup
// handle back in for the next level. A stale handle gives an empty list.
std::vector<pf::ui::MenuItemView> pf::ui::MenuItems(HMENU menu)
{
    std::vector<MenuItemView> views;
    if (MenuData* data = DataOf(menu))
        for (const MenuItem& item : data->items)
            views.push_back({item.flags, item.id, item.text, item.popup ? HandleOf(item.popup) : nullptr});
    return views;
}

// ---------------------------------------------------------------------------
// CCmdUI

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu)
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    else if (m_pOther)
        m_pOther->EnableWindow(on);
    // Tells DoUpdate that a handler has decided the state, whichever way, so the automatic greying
    // leaves it alone.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu)
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

// A radio item gets the ordinary check mark; clearing the others of its group is left to their own
// updates.
void CCmdUI::SetRadio(BOOL on)
{
    SetCheck(on ? 1 : 0);
}

void CCmdUI::SetText(LPCTSTR text)
{
    if (!m_pMenu)
        return;
    // ModifyMenu replaces all flags, so the check and grey state is read first and passed back in.
    const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
    m_pMenu->ModifyMenu(
        m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_CHECKED | MF_GRAYED | MF_DISABLED)), m_nID, text);
}

void CCmdUI::UpdateMenuItems(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!popup)
        return;
    // One state object serves the whole pass: index and id are set anew for each item, and
    // DoUpdate resets the enable flag.
    CCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = UINT(popup->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(int(state.m_nIndex));
        if (state.m_nID == 0 || state.m_nID == UINT(-1))
            continue; // separators and popups
        state.m_pSubMenu = nullptr;
        state.DoUpdate(target, disableIfNoHandler);
        // An update may have removed items.
        state.m_nIndexMax = UINT(popup->GetMenuItemCount());
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (m_nID == 0 || LOWORD(m_nID) == 0xFFFF || !target)
        return TRUE;
    m_bEnableChanged = FALSE;
    const BOOL routed = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // No update handler called Enable, so the item follows the command itself. By MFC's convention
    // a non-null handler info only asks whether a CN_COMMAND handler exists, without running it;
    // with none the item is greyed.
    if (disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return routed;
}
