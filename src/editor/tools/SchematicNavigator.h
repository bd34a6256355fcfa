// CSchematicNavigator: the strip of module thumbnails that shows the path
// to the module shown in the schematic window, like a browser history:
// entering a module adds its thumbnail to the right, going back moves the
// highlight left while the later entries stay, going forward re-uses them.
// Each thumbnail shows the module's content in miniature, its caption on a
// tab ("Top" for the engine's root module), its function key ("F%d") and,
// where the next entry is a module inside it, a lens over that module. The
// current thumbnail carries a frame and the part of it outside the window's
// visible area is shaded.
//
// The strip is a child window that the editor's frame creates and places;
// it lays itself out from its client size (item height = client height,
// item width = trunc(1.2 x height)). A click on a thumbnail shows its
// module; a click on a scroll button scrolls the strip by one entry.
// Scrolling by one entry is animated: frames of (item width x item height /
// 6000) pixels, each shown at once and held kFrameMs on the window layer's
// clock.
//
// Everything here runs on the GUI thread [gui].
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/gdiplus/Image.h"
#include "platform/mfc/String.h"
#include "platform/window/Wnd.h"

class CInstBase;
class CInstCustom;
class CSchematicModifier;

namespace Gdiplus {
class Graphics;
}

class CSchematicNavigator : public CWnd {
public:
    // How long each frame of an animated scroll stays, in milliseconds.
    static constexpr int kFrameMs = 3;
    static constexpr Gdiplus::ARGB kBackground = 0xFFCCCCCC;

    CSchematicNavigator();
    // The attached modifier forgets the strip.
    ~CSchematicNavigator() override;

    // Nothing for the modifier attached already. The modifier attached
    // before forgets the strip; a new one is told of it and answers with its
    // module path (SetPath); null empties the strip. Then it repaints.
    void AttachModifier(CSchematicModifier* modifier);
    // The modifier leaves on its own: as AttachModifier(null) when it is the
    // attached one, without calling it back.
    void ForgetModifier(const CSchematicModifier* modifier);
    CSchematicModifier* GetModifier() const { return m_pModifier; }

    // Item size and visible count from the client size; the images follow.
    void UpdateLayout();
    // Copies the path; the entry at `current` is highlighted and scrolled
    // into view; repaints.
    void SetPath(const std::vector<CInstCustom*>& modules, int current);
    // The user entered a module: appended after the current entry, unless
    // the entry there is this module already (its forward history is
    // kept); later entries that lead elsewhere go. Scrolls one entry right,
    // animated, when the new current entry reaches the last visible slot.
    void PushModule(CInstCustom* module, bool animate);
    // Highlights another entry; one entry away the strip scrolls animated to
    // keep it in view, further away it jumps. False when the index lies
    // outside the path; else whether the current entry changed.
    bool SetCurrent(int index, bool animate);
    // One entry back (not before the first); with animate the strip scrolls
    // left when the current entry leaves the view.
    void Back(bool animate);
    // One entry forward, animated, and the modifier shows its module; false
    // when there is none.
    bool Forward();
    // Removes the entries from n on (0 < n < count).
    void TruncateFrom(int n);
    // The module is being destroyed: its entry and those after it go (all
    // of them for the root). Nothing is painted now; the next paint renders
    // again.
    void OnModuleDestroyed(CInstBase* module);

    // Renders the thumbnails (all, or only the current one) and the overlay
    // into the strip image and shows it at once.
    void Paint(bool onlyCurrent);
    // Paint(false); deferred: only the current entry, and only while it is
    // visible.
    void Refresh(bool deferred);
    // Scrolls one entry left or right in animated frames.
    void ScrollAnimated(bool left);

    const std::vector<CInstCustom*>& GetItems() const { return m_items; }
    int GetCurrent() const { return m_current; }
    int GetFirst() const { return m_first; }
    int GetItemWidth() const { return m_itemWidth; }
    int GetItemHeight() const { return m_itemHeight; }
    int GetVisibleCount() const { return m_visibleCount; }
    // The text written over an empty path ("<empty schematic>", "<empty>"),
    // null when none is written.
    const char* GetEmptyText() const;
    // The offset of the frame an animated scroll shows; none between
    // scrolls.
    std::optional<int> GetAnimationOffset() const { return m_animationOffset; }
    // The composed strip as last painted; null before the first paint or
    // without area.
    Gdiplus::Bitmap* GetStripImage() const { return m_stripImage.get(); }

    // ----- CWnd
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint(CPaintDC& dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    // The thumbnails of the slots from `firstEntry` on, `slots` of them,
    // over the strip background; the current entry marked.
    void DrawItems(Gdiplus::Graphics& graphics, int firstEntry, int slots, bool onlyCurrent);
    void DrawThumbnail(Gdiplus::Graphics& graphics, int entry, float x, bool current);
    void DrawCaption(Gdiplus::Graphics& graphics, CInstCustom* module, float x, bool current);
    void DrawLens(Gdiplus::Graphics& graphics, int entry, float x, float scale);
    void DrawScrollButtons(Gdiplus::Graphics& graphics);
    void DrawEmptyText(Gdiplus::Graphics& graphics);
    void DrawViewOverlay(Gdiplus::Graphics& graphics);
    // The images rendered again (Paint without presenting them).
    void Render(bool onlyCurrent);
    // The scale at which the module's content fills a thumbnail.
    float ThumbnailScale(CInstCustom* module) const;
    // The strip image to the window at once.
    void Present();
    bool HasArea() const { return m_itemWidth > 0 && m_clientWidth > 0; }
    bool IsCurrentVisible() const;
    void Clear();

    std::unique_ptr<Gdiplus::Bitmap> m_stripImage;
    std::unique_ptr<Gdiplus::Bitmap> m_itemsImage;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
    int m_visibleCount = 0;
    int m_current = 0;
    int m_first = 0;
    std::vector<CInstCustom*> m_items;
    CSchematicModifier* m_pModifier = nullptr;
    int m_clientWidth = 0;
    // A module went since the last paint: the images show it still.
    bool m_bStale = false;
    // During an animated scroll: its picture and the frame's offset.
    std::unique_ptr<Gdiplus::Bitmap> m_animationImage;
    std::optional<int> m_animationOffset;
};
