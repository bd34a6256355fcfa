// Menus: a model of items kept by the layer (no platform objects), shown by
// the back end as a menu bar or a popup. Menu resources are tables in code,
// registered by the program under their resource ids.
//
// CCmdUI is the update pass that runs over a popup's items before it opens:
// each command id is routed to its handlers (CN_UPDATE_COMMAND_UI), which
// check, enable or rename the item.
//
// Everything here runs on the GUI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/Object.h"
#include "platform/mfc/String.h"
#include "platform/window/WinDefs.h"

class CWnd;
class CCmdTarget;

namespace pf::ui::detail {
struct MenuData;
}

class CMenu : public CObject {
public:
    CMenu() = default;
    // Destroys the menu it made or loaded, unless that menu now hangs in
    // another menu as a popup (the other menu owns it then).
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The permanent object of a live menu; null for a stale handle.
    static CMenu* FromHandle(HMENU menu);

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    // Builds the menu registered under the resource id.
    BOOL LoadMenu(UINT resourceId);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    // flags: MF_STRING, MF_SEPARATOR or MF_POPUP (id: the popup's handle,
    // which this menu then owns), with MF_CHECKED, MF_GRAYED, MF_DISABLED,
    // MF_MENUBREAK or MF_MENUBARBREAK (the item starts a new column).
    BOOL AppendMenu(UINT flags, UINT_PTR idNewItem = 0, LPCTSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCTSTR text = nullptr);
    // Removes an item (MF_BYPOSITION or MF_BYCOMMAND); a popup it held is
    // destroyed with it.
    BOOL DeleteMenu(UINT position, UINT flags);
    // Removes an item; a popup it held is left alive for the caller.
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idNewItem = 0, LPCTSTR text = nullptr);
    // The previous state, or (UINT)-1 for an item not found.
    UINT CheckMenuItem(UINT idOrPosition, UINT check);
    UINT EnableMenuItem(UINT idOrPosition, UINT enable);
    UINT GetMenuState(UINT idOrPosition, UINT flags) const;
    int GetMenuItemCount() const;
    // The command id at a position; (UINT)-1 for a popup, 0 for a separator.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT idOrPosition, CString& text, UINT flags) const;

    // Shows this popup at a screen point for its owner, after the owner's
    // update pass (WM_INITMENUPOPUP). The choice reaches the owner as a
    // WM_COMMAND posted to it; a dismissed menu sends nothing. With
    // TPM_RETURNCMD the choice is answered instead (0: none). [gui]
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
    // Dismisses the popup menu that is up, as the user would (its
    // TrackPopupMenu answers no choice); nothing when none is up. For an
    // owner going while its menu's modal loop runs. [gui]
    static void EndMenu();

private:
    bool m_owns = false;
};

namespace pf::ui {

// One row of a menu resource: depth 0 are the items of the menu itself,
// and a row with MF_POPUP opens a popup whose items follow one level deeper.
struct MenuResourceRow {
    int depth;
    UINT flags;
    UINT id;
    const char* text;
};

// Registers (or replaces) the menu that LoadMenu builds for resourceId.
void RegisterMenuResource(UINT resourceId, std::vector<MenuResourceRow> rows);

// One item of a menu as a back end shows it.
struct MenuItemView {
    UINT flags;       // MF_ flags as stored
    UINT id;          // command id; 0 for separators and popups
    std::string text; // as given, with '&' mnemonics and a "\t" key part
    HMENU popup;      // MF_POPUP items
};
std::vector<MenuItemView> MenuItems(HMENU menu);

} // namespace pf::ui

class CCmdUI {
public:
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;

    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCTSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the update of m_nID to target; with disableIfNoHandler an item
    // whose command nobody handles and nobody enabled is greyed. [gui]
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
    // The update pass over every command item of a popup (separators and
    // sub-menus skipped), as its owner runs it before the popup opens. [gui]
    static void UpdateMenuItems(CMenu* popup, CCmdTarget* target, BOOL disableIfNoHandler);
};
