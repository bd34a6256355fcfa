/*
 * Keeps a searchable list of components and stored modules, draws it under a filter field, and
 * places the chosen entry in the schematic by Enter, double click or drag and drop. Populate and
 * AddModuleTemplate collect the items, NameItems gives them texts that tell them apart, and
 * RebuildRows filters and sorts them into rows under group headings. Row positions are worked out
 * on demand by LayoutTo in m_rowTops, so a change of the rows or the width has to go through
 * LayoutRows before a position is read. The ways of placing meet in PlaceEntry, which checks the
 * target module and the user's trust before it adds anything.
 */
#include "editor/tools/Toolbox.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/Symbol.h"
#include "core/symbol/SymbolLibrary.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "editor/undo/UndoInstActions.h"
#include "shell/SchematicTrust.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Locks.h"
#include "platform/window/DC.h"
#include "platform/window/Ui.h"

namespace {

constexpr const char* kToolboxFace = "Arial";
constexpr float kToolboxTextSize = 11.0f;
constexpr Gdiplus::ARGB kBackground = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kHeadingFill = 0xFFE4E4E4;
constexpr Gdiplus::ARGB kSelectedFill = 0xFF3874D8;
constexpr Gdiplus::ARGB kToolboxText = 0xFF000000;
constexpr Gdiplus::ARGB kSelectedText = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kEdge = 0xFFA0A0A0;
constexpr int kDragImageWidth = 140;

// Where a line's text is laid out in its line's rectangle: headings flush
// left in bold, items indented beneath them.
float IndentOf(const CToolboxItemWnd::Row& row)
{
    return row.heading ? 4.0f : 14.0f;
}

int StyleOf(const CToolboxItemWnd::Row& row)
{
    return row.heading ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
}

// LayoutTo takes the wrap width from here and OnPaint draws into the same rectangle, so a row is
// as high as its text needs. An item in a 200 wide row has 200 - 14 = 186 pixels.
Gdiplus::RectF TextRect(const CToolboxItemWnd::Row& row, const CRect& rect)
{
    const float indent = IndentOf(row);
    return Gdiplus::RectF(
        float(rect.left) + indent, float(rect.top), float(rect.Width()) - indent, float(rect.Height()));
}

// Measures as DrawText draws: anti-aliased.
struct MeasuringGraphics {
    MeasuringGraphics() { graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias); }
    // Declared before the graphics, which is built on it: members are constructed in this order
    // and destroyed in reverse.
    Gdiplus::Bitmap scratch{1, 1, Gdiplus::PixelFormat32bppPARGB};
    Gdiplus::Graphics graphics{&scratch};
};

// The heights of lines whose texts wrap in a width: one text line's, and
// each further text line's height more. Measuring lays the text out with
// its font each time; the scratch graphics is made for the first text that
// may wrap, and one text line's height is measured once for each style
// into `lines`, which the caller may keep for the width.
class WrapMeasure {
public:
    // The map is held by reference and must outlive this object.
    explicit WrapMeasure(std::map<int, float>& lines) : m_lines(lines) { }

    // At 1.1 x 11 = 12.1 pixels a character, 15 characters (181.5) fit a width of 186 unmeasured,
    // while 16 (193.6) are measured.
    int HeightOf(const CString& text, int style, float width)
    {
        // No glyph of the face is wider than 1.1 times its size: a text
        // that short fits one line without being measured.
        if (width <= 0.0f || float(text.GetLength()) * 1.1f * kToolboxTextSize <= width)
            return CToolboxItemWnd::kRowHeight;
        const float wrapped
            = MeasureText(Graphics(), text, kToolboxFace, kToolboxTextSize, style, width).Height;
        // Only the height beyond one text line is added to the row. With 25.3 wrapped and 12.65
        // for one line, ceil(12.64) = 13 pixels are added; a text that turns out to fit one line
        // adds 0, since the 0.01 absorbs rounding noise.
        return CToolboxItemWnd::kRowHeight
            + std::max(0, int(std::ceil(wrapped - LineHeight(style, width) - 0.01f)));
    }

private:
    Gdiplus::Graphics& Graphics()
    {
        if (!m_measuring)
            m_measuring.emplace();
        return m_measuring->graphics;
    }
    // The cache key is the style alone, so one map may serve a single width.
    float LineHeight(int style, float width)
    {
        const auto [at, added] = m_lines.try_emplace(style, 0.0f);
        if (added)
            at->second = MeasureText(Graphics(), "Ag", kToolboxFace, kToolboxTextSize, style, width).Height;
        return at->second;
    }

    std::optional<MeasuringGraphics> m_measuring;
    std::map<int, float>& m_lines;
};

std::string Lower(const CString& text)
{
    // std::tolower is undefined for negative values, so bytes above 127 have to arrive as unsigned
    // char.
    std::string lower = text.std();
    std::transform(
        lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// Ignores case first and breaks ties by the exact bytes, so that only identical names compare
// equal: "Gain" comes before "gain". RebuildRows relies on this to keep the rows of one group
// together.
bool NameLess(const CString& a, const CString& b)
{
    const std::string la = Lower(a);
    const std::string lb = Lower(b);
    return la != lb ? la < lb : a.std() < b.std();
}

// The symbol's first group word: its first tag that begins with a capital
// (the lower-case tags say how finished a component is).
CString GroupOf(const CSymbol& symbol)
{
    for (const CString& tag : symbol.GetTags())
        if (!tag.IsEmpty() && std::isupper(static_cast<unsigned char>(tag.GetString()[0])))
            return tag;
    return "Other";
}

// The component's own name for its type, asked of a component made outside
// any engine in a scratch module, which keeps it (module boundaries and
// GUIs register with their module) and deletes it with the rest; the
// symbol's title when none can be made.
CString DisplayNameOf(short typeId, const CSymbol& symbol, CInstCustom& scratch)
{
    CInstBase* inst = CreateInst(nullptr, &scratch, typeId, 0, 0);
    if (!inst)
        return symbol.GetTitle();
    scratch.AddContentInst(inst);
    const CString name = inst->GetTypeName();
    // The name is a copy, so it outlives the component that gave it.
    return name.IsEmpty() ? symbol.GetTitle() : name;
}

// A stored module before every type.
int TypeIdOf(const CToolboxEntry& entry)
{
    return entry.m_pSymbol ? entry.m_pSymbol->GetTypeId() : -1;
}

// ----- Telling apart types that share a name and a group

using NameList = std::vector<std::string>;

std::string TypeWord(int code)
{
    return ConnectorTypeName(ConnectorTypeToNameIndex(code)).std();
}

std::string Joined(const NameList& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

bool AllDifferent(const NameList& texts)
{
    for (size_t i = 0; i < texts.size(); ++i)
        if (std::count(texts.begin(), texts.end(), texts[i]) > 1)
            return false;
    return true;
}

// The connector types of a symbol's pins, each once, inputs first.
NameList PinTypes(const CSymbol& symbol)
{
    // Compared by word, not by code: two codes with the same name would look the same to the user
    // and count once.
    NameList types;
    const auto add = [&](int code) {
        const std::string word = TypeWord(code);
        if (std::find(types.begin(), types.end(), word) == types.end())
            types.push_back(word);
    };
    for (const auto& pin : symbol.GetInputs())
        add(pin->GetType());
    for (const auto& pin : symbol.GetOutputs())
        add(pin->GetType());
    return types;
}

// Each symbol's pin types that not all of them have ("Stream" beside
// "Mono"), when each has one or two of its own and no two the same.
NameList OwnPinTypes(const std::vector<const CSymbol*>& symbols)
{
    // With pins {A, B} and {A, C} the shared A drops out and the result is "B" and "C". With {A}
    // and {A, B} the first has nothing of its own, so the result is empty and Differences tries
    // the counts.
    std::vector<NameList> types;
    for (const CSymbol* symbol : symbols)
        types.push_back(PinTypes(*symbol));
    NameList own;
    for (const NameList& mine : types) {
        NameList only;
        for (const std::string& word : mine)
            if (std::any_of(types.begin(), types.end(), [&](const NameList& other) {
                    return std::find(other.begin(), other.end(), word) == other.end();
                }))
                only.push_back(word);
        if (only.empty() || only.size() > 2)
            return {};
        own.push_back(Joined(only));
    }
    return AllDifferent(own) ? own : NameList();
}

// Gives "no inputs", "1 input" or "4 inputs".
std::string CountOf(size_t count, const char* what)
{
    if (count == 0)
        return std::string("no ") + what + "s";
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// How many inputs and outputs each symbol has, where that differs among
// them ("4 inputs" beside "7 inputs"); empty when two would read the same.
NameList PinCounts(const std::vector<const CSymbol*>& symbols)
{
    // Compares with the first symbol, so the list must not be empty; NameItems passes two or more.
    const auto differ = [&](auto count) {
        return std::any_of(symbols.begin(), symbols.end(),
            [&](const CSymbol* symbol) { return count(symbol) != count(symbols.front()); });
    };
    const auto inputs = [](const CSymbol* symbol) { return symbol->GetInputs().size(); };
    const auto outputs = [](const CSymbol* symbol) { return symbol->GetOutputs().size(); };
    // Only the side that differs is named: 4 in and 1 out beside 7 in and 1 out gives "4 inputs"
    // and "7 inputs". When neither side differs the texts are all empty, hence equal, and the
    // result is an empty list.
    const bool byInputs = differ(inputs);
    const bool byOutputs = differ(outputs);
    NameList counts;
    for (const CSymbol* symbol : symbols) {
        NameList parts;
        if (byInputs)
            parts.push_back(CountOf(inputs(symbol), "input"));
        if (byOutputs)
            parts.push_back(CountOf(outputs(symbol), "output"));
        counts.push_back(Joined(parts));
    }
    return AllDifferent(counts) ? counts : NameList();
}

// Every pin's type in order, inputs then outputs.
NameList PinLists(const std::vector<const CSymbol*>& symbols)
{
    NameList lists;
    for (const CSymbol* symbol : symbols) {
        NameList ins, outs;
        for (const auto& pin : symbol->GetInputs())
            ins.push_back(TypeWord(pin->GetType()));
        for (const auto& pin : symbol->GetOutputs())
            outs.push_back(TypeWord(pin->GetType()));
        // Reads like "in A, B; out A". As the last resort this list is returned without a test for
        // equal texts, so Differences has one text for each symbol, which NameItems needs when it
        // indexes them.
        lists.push_back("in " + Joined(ins) + "; out " + Joined(outs));
    }
    return lists;
}

// What a user sees differ between types that share a name and a group, one
// text per symbol: the pin types of their own, else the pin counts, else
// the pins' types in order.
NameList Differences(const std::vector<const CSymbol*>& symbols)
{
    NameList texts = OwnPinTypes(symbols);
    if (texts.empty())
        texts = PinCounts(symbols);
    if (texts.empty())
        texts = PinLists(symbols);
    return texts;
}

} // namespace

// ===========================================================================
// The link with the schematic window
// ===========================================================================

CToolboxItemWnd::~CToolboxItemWnd()
{
    // The window may have been given another toolbox since; that link must stay.
    if (m_pSchematicWnd && m_pSchematicWnd->GetToolboxWnd() == this)
        m_pSchematicWnd->SetToolboxWnd(nullptr);
    // Cleared here by hand so that the modules are deleted under the graph lock; left to the
    // member's own destructor, they would go after the lock was released.
    if (!m_templates.empty()) {
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        m_templates.clear();
    }
}

void CToolboxItemWnd::AttachSchematicWnd(CSchematicWnd* window)
{
    if (window == m_pSchematicWnd)
        return;
    // The new window is stored before the old one is told to let go, so a ForgetSchematicWnd call
    // for the old one would find a different pointer and change nothing.
    CSchematicWnd* old = m_pSchematicWnd;
    m_pSchematicWnd = window;
    if (old && old->GetToolboxWnd() == this)
        old->SetToolboxWnd(nullptr);
    // The window calls back here and finds itself attached already.
    if (window)
        window->SetToolboxWnd(this);
}

void CToolboxItemWnd::ForgetSchematicWnd(const CSchematicWnd* window)
{
    // A late call from a window that has already been replaced must not cut the link with the
    // current one.
    if (m_pSchematicWnd == window)
        m_pSchematicWnd = nullptr;
}

// Offers the selected modules to the owner, or to the parent when there is no owner, one
// notification at a time; other components in the selection are passed over. This function adds
// nothing to the list itself.
void CToolboxItemWnd::AddModules(CPoint screenPoint, const std::vector<CInstRef>& selection)
{
    CPoint client = screenPoint;
    ScreenToClient(&client);
    CWnd* owner = GetOwner() ? GetOwner() : GetParent();
    // A notification's handler may close the owner: it is looked up again
    // by its handle before each one.
    const HWND target = owner ? owner->GetSafeHwnd() : nullptr;
    const int id = GetDlgCtrlID();
    for (const CInstRef& ref : selection) {
        CWnd* live = target ? CWnd::FromHandle(target) : nullptr;
        if (ref.IsModule() && live) {
            // Lives on the stack and is sent synchronously: a handler that wants to keep the
            // module must copy the reference before it returns.
            CToolboxNotify notice{};
            notice.header.hwndFrom = GetSafeHwnd();
            notice.header.idFrom = UINT_PTR(id);
            notice.header.code = kNotifyAddModule;
            notice.point = client;
            notice.module = ref;
            live->SendMessage(WM_NOTIFY, WPARAM(id), reinterpret_cast<LPARAM>(&notice));
        }
        // MIDI input and workers walk the graph meanwhile; only this thread
        // deletes components, and it sleeps.
        pf::GraphMutexReleaseScope release;
        Sleep(kAddPauseMs);
    }
    // A handler may have closed this window too, and then there is nothing to focus or redraw.
    if (!GetSafeHwnd())
        return;
    SetFocus();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ===========================================================================
// The list
// ===========================================================================

void CToolboxItemWnd::Populate()
{
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // Starts from nothing, so entries made by AddModuleTemplate leave the list as well: call this
    // before adding those.
    m_items.clear();
    // Made after the lock is taken, so it and the components collected in it are destroyed while
    // the lock is still held.
    CInstCustom scratch(nullptr, nullptr, ::GetSymbol(1), 0, 0);
    for (short id = 1; id < CSymbolLibrary::kTypeIdCount; ++id) {
        const CSymbol* symbol = ::GetSymbol(id);
        // Ids without a symbol or without a component row are gaps in the numbering and give no
        // entry.
        if (!symbol || !pf::FindComponentRow(id))
            continue;
        m_items.push_back({DisplayNameOf(id, *symbol, scratch), GroupOf(*symbol), CToolboxEntry{symbol, nullptr},
                           CString()});
    }
    // The naming must come first: the rows copy the items' texts, and the filter searches them.
    NameItems();
    RebuildRows();
}

void CToolboxItemWnd::AddModuleTemplate(const CInstRef& module)
{
    if (!module.IsModule())
        return;
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    // The list keeps its own copy without a parent module, so placing does not depend on the
    // original still being there.
    std::unique_ptr<CInstBase> copy(module.m_pInst->Duplicate(nullptr));
    if (!copy)
        return;
    const CString name = copy->m_caption.IsEmpty() ? CString("Module") : copy->m_caption;
    CSynthBase* root = module.m_pInst->GetRoot();
    // Remembers whether the module came from a held schematic; TrustedToPlace asks the user about
    // such an entry even if the module reaches nothing.
    const bool held = root && root->IsHeld();
    m_items.push_back({name, kMyModules, CToolboxEntry{nullptr, copy.get(), held}, CString()});
    // The entry keeps the raw pointer taken above. Moving the unique_ptr does not move the module,
    // and m_templates owns it until the toolbox goes.
    m_templates.push_back(std::move(copy));
    NameItems();
    RebuildRows();
}

void CToolboxItemWnd::SetFilter(const CString& text)
{
    // Stored before the field is written: the change notice that follows then finds the same text
    // in OnCommand and does not come back here.
    m_filter = text;
    if (m_filterEdit.GetSafeHwnd()) {
        CString shown;
        m_filterEdit.GetWindowText(shown);
        if (shown != text)
            m_filterEdit.SetWindowText(text);
    }
    RebuildRows();
}

// Gives each item the text its row shows. A unique name stands alone, a name found in several
// groups gets its group, as in "Gain (Math)", and types that share both also get what differs, as
// in "Gain (Math, Stream)".
void CToolboxItemWnd::NameItems()
{
    std::map<std::string, int> names;
    // Holds pointers into m_items, which must not grow or shrink until the function ends. Stored
    // modules are left out because they have no symbol whose pins could be compared.
    std::map<std::pair<std::string, std::string>, std::vector<Item*>> sharing;
    for (Item& item : m_items) {
        ++names[item.name.std()];
        if (item.entry.m_pSymbol)
            sharing[{item.name.std(), item.group.std()}].push_back(&item);
    }
    std::map<const Item*, std::string> differences;
    for (const auto& [key, items] : sharing) {
        // Alone in its group: the group's name already tells it apart.
        if (items.size() < 2)
            continue;
        std::vector<const CSymbol*> symbols;
        for (const Item* item : items)
            symbols.push_back(item->entry.m_pSymbol);
        const NameList texts = Differences(symbols);
        for (size_t i = 0; i < items.size(); ++i)
            differences[items[i]] = texts[i];
    }
    for (Item& item : m_items) {
        item.text = item.name;
        if (names[item.name.std()] == 1)
            continue;
        item.text += " (" + item.group;
        if (const auto found = differences.find(&item); found != differences.end())
            item.text += ", " + found->second;
        item.text += ")";
    }
}

void CToolboxItemWnd::RebuildRows()
{
    // Searches the full text without regard to case, so for items that share a name the group and
    // the pin types can be typed too.
    const std::string filter = Lower(m_filter);
    std::vector<const Item*> listed;
    for (const Item& item : m_items)
        if (filter.empty() || Lower(item.text).find(filter) != std::string::npos)
            listed.push_back(&item);
    // "My Modules" first, then the groups by name; names within a group.
    std::stable_sort(listed.begin(), listed.end(), [](const Item* a, const Item* b) {
        const bool mineA = a->group == kMyModules;
        const bool mineB = b->group == kMyModules;
        if (mineA != mineB)
            return mineA;
        if (a->group != b->group)
            return NameLess(a->group, b->group);
        return NameLess(a->name, b->name);
    });
    m_rows.clear();
    // The sort has brought the items of a group together, so a heading is due exactly where the
    // group changes. A group with no listed item gets none.
    const CString* group = nullptr;
    for (const Item* item : listed) {
        if (!group || *group != item->group) {
            group = &item->group;
            m_rows.push_back({item->group, true, CToolboxEntry{}, CString()});
        }
        m_rows.push_back({item->text, false, item->entry, item->name});
    }
    // Must come before BestMatch's row is turned into a scroll position, since RowTop would
    // otherwise answer from the tops of the old rows.
    LayoutRows();
    m_selected = BestMatch();
    // The match chosen stands first, right under the filter field.
    m_scroll = m_filter.IsEmpty() || m_selected < 0 ? 0 : RowTop(m_selected);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CToolboxItemWnd::LayoutRows()
{
    // Until the window has its size the lines wrap in the width the
    // editor's frame gives the list, so that a toolbox that is not shown
    // answers where the shown one's lines lie.
    CRect client(0, 0, kListWidth, 0);
    if (GetSafeHwnd())
        GetClientRect(&client);
    m_layoutWidth = client.Width();
    // Entry i is the top of row i and also the bottom of row i - 1, so a finished layout has one
    // entry more than there are rows. It starts with the top of row 0; LayoutTo adds the rest.
    m_rowTops.assign(1, 0);
    m_rowTops.reserve(m_rows.size() + 1);
    // Heights are kept for several widths. A new width beyond that number empties the store, so
    // that resizing the window step by step does not fill it without end.
    if (m_layoutWidth > 0 && m_labelHeights.size() >= kKeptWidths && m_labelHeights.count(m_layoutWidth) == 0)
        m_labelHeights.clear();
}

// Extends m_rowTops until it holds the top of `row` and reaches past the offset `below`, or until
// the rows run out. With row heights 20, 20 and 33, asking for row 2 gives 0, 20, 40; asking for
// offset 45 goes on to 73. Earlier entries are kept, so repeated calls cost little.
void CToolboxItemWnd::LayoutTo(size_t row, int below) const
{
    const size_t end = std::min(row, m_rows.size());
    const auto wanted = [&] {
        return m_rowTops.size() <= m_rows.size() && (m_rowTops.size() <= end || m_rowTops.back() <= below);
    };
    if (!wanted())
        return;
    // A window still without a width wraps nothing: there is nothing to
    // measure or keep.
    if (m_layoutWidth <= 0) {
        while (wanted())
            m_rowTops.push_back(m_rowTops.back() + kRowHeight);
        return;
    }
    // Headings and items are kept apart within a width because the same text wraps differently in
    // bold and with another indent.
    LabelHeights& known = m_labelHeights[m_layoutWidth];
    WrapMeasure measure(known.lines);
    const CRect client(0, 0, m_layoutWidth, 0);
    while (wanted()) {
        // The last entry is the top of the first row whose height is not yet known.
        const Row& line = m_rows[m_rowTops.size() - 1];
        auto& heights = line.heading ? known.headings : known.items;
        // Looks the text up and reserves its place in one step; the height put in here is a
        // placeholder that is replaced at once when the text is new.
        const auto [at, added] = heights.try_emplace(line.text.std(), kRowHeight);
        if (added) {
            at->second = measure.HeightOf(line.text, StyleOf(line), TextRect(line, client).Width);
            ++m_labelLayouts;
        }
        m_rowTops.push_back(m_rowTops.back() + at->second);
    }
}

// Takes 0 up to and including the number of rows, where the answer is the end of the last row;
// GetRowRect and ScrollTo ask for row + 1.
int CToolboxItemWnd::RowTop(int row) const
{
    LayoutTo(size_t(row));
    return m_rowTops[size_t(row)];
}

int CToolboxItemWnd::ListEnd() const
{
    // Measures every row not measured yet, unlike RowTop, which stops at the row asked for.
    LayoutTo(m_rows.size());
    return m_rowTops.back();
}

// Picks the row to select after a rebuild: an exact match of text or plain name, else the first
// row that begins with the filter, else the first item. An empty filter gives the first item, and
// a list without items gives -1.
int CToolboxItemWnd::BestMatch() const
{
    const std::string filter = Lower(m_filter);
    int exact = -1;
    int prefix = -1;
    int first = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows[i];
        if (row.heading)
            continue;
        const std::string text = Lower(row.text);
        if (first < 0)
            first = int(i);
        // compare copes with a text shorter than the filter: it compares what is there and reports
        // a difference.
        if (prefix < 0 && !filter.empty() && text.compare(0, filter.size(), filter) == 0)
            prefix = int(i);
        // Of the types that share the name, the oldest (lowest id).
        if (!filter.empty() && (text == filter || Lower(row.name) == filter)
            && (exact < 0 || TypeIdOf(row.entry) < TypeIdOf(m_rows[size_t(exact)].entry)))
            exact = int(i);
    }
    return exact >= 0 ? exact : prefix >= 0 ? prefix : first;
}

void CToolboxItemWnd::SelectRow(int row)
{
    // A heading or a row out of range clears the selection, so m_selected is either -1 or an
    // item's row.
    m_selected = row >= 0 && row < int(m_rows.size()) && !m_rows[size_t(row)].heading ? row : -1;
    if (m_selected >= 0)
        ScrollTo(m_selected);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CToolboxItemWnd::StepSelection(int step)
{
    const int count = int(m_rows.size());
    // Without a selection the walk starts just outside the list, so down reaches the first item
    // and up the last. With a heading at row 3, down from row 2 goes to row 4; past either end the
    // selection stays as it was.
    int row = m_selected < 0 ? (step > 0 ? -1 : count) : m_selected;
    for (row += step; row >= 0 && row < count; row += step)
        if (!m_rows[size_t(row)].heading) {
            SelectRow(row);
            return;
        }
    if (m_selected < 0 && GetSafeHwnd())
        Invalidate(FALSE);
}

CString CToolboxItemWnd::NameOf(const CToolboxEntry& entry) const
{
    // Both pointers are compared because a component's entry has no template and a stored module's
    // has no symbol: one pointer alone would match entries of the other kind.
    for (const Item& item : m_items)
        if (item.entry.m_pSymbol == entry.m_pSymbol && item.entry.m_pTemplate == entry.m_pTemplate)
            return item.name;
    return "The component";
}

// Looks through the rows as they are filtered now: an item the filter leaves out is not found. Of
// several rows with the name the first one counts.
int CToolboxItemWnd::FindRow(const CString& name) const
{
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (!m_rows[row].heading && (m_rows[row].name == name || m_rows[row].text == name))
            return int(row);
    return -1;
}

CRect CToolboxItemWnd::GetRowRect(int row) const
{
    CRect client;
    GetClientRect(&client);
    if (row < 0 || row >= int(m_rows.size()))
        return CRect(0, 0, client.right, 0);
    // Row tops count from the start of the list, so the field's height is added and the scroll
    // taken off: a row at 40 with the list scrolled by 30 begins 10 pixels below the field. The
    // rectangle may lie outside the window.
    return CRect(
        0, kFilterHeight + RowTop(row) - m_scroll, client.right, kFilterHeight + RowTop(row + 1) - m_scroll);
}

int CToolboxItemWnd::ListHeight() const
{
    CRect client;
    GetClientRect(&client);
    return std::max(0, client.Height() - kFilterHeight);
}

void CToolboxItemWnd::ScrollTo(int row)
{
    // Before the window has its size every line is out of view.
    if (ListHeight() == 0)
        return;
    // Scrolls no further than needed. In a view 100 high at scroll 0, a row from 110 to 130 moves
    // the scroll to 30, which puts its bottom at the lower edge; a row above the view is brought
    // to the top.
    const int top = RowTop(row);
    const int bottom = RowTop(row + 1);
    if (top < m_scroll)
        m_scroll = top;
    else if (bottom > m_scroll + ListHeight())
        m_scroll = std::max(0, bottom - ListHeight());
}

int CToolboxItemWnd::RowAt(CPoint client) const
{
    if (client.y < kFilterHeight)
        return -1;
    const int y = client.y - kFilterHeight + m_scroll;
    // The first line that ends below the point, laid out as far as that.
    LayoutTo(0, y);
    // The search skips the leading 0 and so runs over the bottoms of the rows. With tops 0, 20,
    // 40, 73 and y = 45 it stops at 73, entry 3, which means row 2. A point beneath the last row
    // gives -1.
    const auto end = std::upper_bound(m_rowTops.begin() + 1, m_rowTops.end(), y);
    return end == m_rowTops.end() ? -1 : int(end - m_rowTops.begin()) - 1;
}

// ===========================================================================
// Placing
// ===========================================================================

void CToolboxItemWnd::ShowStatus(const CString& text, CPoint schematicClient) const
{
    if (m_pSchematicWnd && m_pSchematicWnd->GetSafeHwnd())
        m_pSchematicWnd->ShowStatusNotice(text, schematicClient);
}

// Adds the entry to the module on show at a point in the schematic window's client pixels, selects
// it and gives that window the focus. Returns an empty reference when there is no target, the user
// does not agree or the modifier refuses; those last two, and a missing or root module, are told
// in the status.
CInstRef CToolboxItemWnd::PlaceEntry(const CToolboxEntry& entry, CPoint schematicClient)
{
    if (!m_pSchematicWnd || (!entry.m_pSymbol && !entry.m_pTemplate))
        return CInstRef();
    CSchematicModifier& modifier = m_pSchematicWnd->GetModifier();
    CSynth* engine = modifier.GetSynth();
    const CInstRef shown = modifier.GetShownModule();
    if (!engine || shown.IsEmpty() || shown.m_pInst == engine->GetRootInstCustom()) {
        ShowStatus(kOnlyTopModuleSaved, schematicClient);
        return CInstRef();
    }
    // Asked before this function takes the graph lock, so that other threads are not kept waiting
    // while the user decides.
    if (!TrustedToPlace(entry, *engine, schematicClient))
        return CInstRef();
    std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
    const Gdiplus::PointF view = modifier.ClientToViewInt(schematicClient.x, schematicClient.y);
    const CInstRef made = modifier.AddToolboxItem(shown, int(view.X), int(view.Y), entry);
    if (made.IsEmpty()) {
        CString text;
        text.Format(kPlacementRefused, NameOf(entry).GetString());
        ShowStatus(text, schematicClient);
        return CInstRef();
    }
    // The action is built from the component just made, so it can only follow a successful
    // AddToolboxItem.
    m_pSchematicWnd->ExecuteAction(std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made}));
    modifier.ClearSelection(true);
    modifier.SetSelection({made});
    m_pSchematicWnd->FollowSelectionInStatus();
    m_pSchematicWnd->RedrawAll();
    m_pSchematicWnd->SetFocus();
    return made;
}

bool CToolboxItemWnd::TrustedToPlace(const CToolboxEntry& entry, CSynth& engine, CPoint schematicClient)
{
    // A held schematic runs nothing of what joins it.
    if (!entry.m_pTemplate || engine.IsHeld())
        return true;
    std::vector<CString> reaching;
    if (auto* module = dynamic_cast<CInstCustom*>(entry.m_pTemplate)) {
        // The lock covers the search alone and is released before the question is put.
        std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
        reaching = pf::FindSystemReaching(*module);
    }
    // Either reason is enough to ask: the module came from a held schematic, or the search found
    // something in it.
    if (!entry.m_bHeld && reaching.empty())
        return true;
    const CString name = NameOf(entry);
    // Without a way to ask, the answer stays at cancel and the module is not placed.
    pf::TrustAnswer answer = pf::TrustAnswer::kCancel;
    if (m_ask) {
        CString question;
        if (reaching.empty())
            question.Format(kHeldQuestion, name.GetString());
        else
            question = pf::TrustQuestion(name, reaching);
        answer = m_ask(question);
    }
    switch (answer) {
    case pf::TrustAnswer::kRun:
        return true;
    case pf::TrustAnswer::kOpenWithoutRunning:
        // Holds the whole engine, not just the new module, and then lets the placing go on.
        engine.SetHeld(true);
        return true;
    case pf::TrustAnswer::kCancel:
        break;
    }
    CString text;
    text.Format(kPlacementNotTrusted, name.GetString());
    ShowStatus(text, schematicClient);
    return false;
}

CInstRef CToolboxItemWnd::PlaceSelected()
{
    if (m_selected < 0 || !m_pSchematicWnd)
        return CInstRef();
    CRect client;
    m_pSchematicWnd->GetClientRect(&client);
    // Without a pointer position to go by, the entry lands in the middle of the schematic window.
    return PlaceEntry(m_rows[size_t(m_selected)].entry, client.CenterPoint());
}

// ===========================================================================
// The window
// ===========================================================================

int CToolboxItemWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The width of the field is provisional; OnSize fits it to the window.
    if (!m_filterEdit.Create(
            WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, CRect(3, 3, 100, kFilterHeight - 3), this, kFilterId))
        return -1;
    // Shows a filter that was set before the window existed.
    m_filterEdit.SetWindowText(m_filter);
    return 0;
}

void CToolboxItemWnd::OnSize(UINT, int cx, int)
{
    if (m_filterEdit.GetSafeHwnd())
        m_filterEdit.MoveWindow(3, 3, std::max(0, cx - 7), kFilterHeight - 6);
    // The texts wrap anew in the new width; the line shown first stays
    // first.
    const int first = RowAt(CPoint(0, kFilterHeight));
    LayoutRows();
    m_scroll = first >= 0 ? RowTop(first) : 0;
    // The selected row has the last word: if it is now out of view, the first line gives way.
    if (m_selected >= 0)
        ScrollTo(m_selected);
}

void CToolboxItemWnd::OnPaint(CPaintDC& dc)
{
    Gdiplus::Graphics& graphics = dc.GetGraphics();
    CRect client;
    GetClientRect(&client);
    Gdiplus::SolidBrush background{Gdiplus::Color(kBackground)};
    graphics.FillRectangle(&background, 0, 0, client.Width(), client.Height());
    // The filter field's frame, and the edge towards the schematic.
    Gdiplus::Pen edge(Gdiplus::Color(kEdge), 1.0f);
    graphics.DrawRectangle(&edge, 1.5f, 1.5f, float(client.Width()) - 4.0f, float(kFilterHeight) - 4.0f);
    graphics.DrawLine(
        &edge, float(client.right) - 0.5f, 0.0f, float(client.right) - 0.5f, float(client.bottom));
    // The lines on view, laid out at once, and none below them.
    LayoutTo(0, m_scroll + client.Height() - kFilterHeight - 1);
    // RowAt gives -1 when the list is empty; the loop then starts at 0 and ends at once.
    const int first = std::max(0, RowAt(CPoint(0, kFilterHeight)));
    for (int row = first; row < int(m_rows.size()); ++row) {
        // Rows run downwards, so the first one that starts beneath the window ends the painting.
        if (kFilterHeight + RowTop(row) - m_scroll >= client.bottom)
            break;
        const CRect rect = GetRowRect(row);
        const Row& line = m_rows[size_t(row)];
        const bool selected = row == m_selected;
        if (line.heading || selected) {
            Gdiplus::SolidBrush fill{Gdiplus::Color(line.heading ? kHeadingFill : kSelectedFill)};
            graphics.FillRectangle(&fill, rect.left, rect.top, rect.Width(), rect.Height());
        }
        DrawText(graphics, line.text, kToolboxFace, kToolboxTextSize, selected ? kSelectedText : kToolboxText,
            Gdiplus::StringAlignmentNear, Gdiplus::StringAlignmentCenter, TextRect(line, rect), StyleOf(line),
            true);
    }
}

BOOL CToolboxItemWnd::OnEraseBkgnd(CDC*)
{
    // OnPaint fills the whole client area itself, so a separate erase would only flicker.
    return TRUE;
}

BOOL CToolboxItemWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == kFilterId && HIWORD(wParam) == EN_CHANGE) {
        CString text;
        m_filterEdit.GetWindowText(text);
        // SetFilter writes to the field as well, and that change arrives here with the text
        // already stored; without the test the rows would be built twice.
        if (text != m_filter)
            SetFilter(text);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

BOOL CToolboxItemWnd::PreTranslateMessage(MSG* msg)
{
    // Sees keys before the focused child gets them, so the arrows and Enter work on the list while
    // the user types in the filter field. Other keys go on to the field.
    if (msg->message != WM_KEYDOWN)
        return CWnd::PreTranslateMessage(msg);
    switch (msg->wParam) {
    case VK_RETURN:
        PlaceSelected();
        return TRUE;
    case VK_DOWN:
        StepSelection(1);
        return TRUE;
    case VK_UP:
        StepSelection(-1);
        return TRUE;
    default:
        return CWnd::PreTranslateMessage(msg);
    }
}

void CToolboxItemWnd::OnLButtonDown(UINT, CPoint point)
{
    const int row = RowAt(point);
    SelectRow(row);
    SetFocus();
    // A press on a heading, in the filter area or below the list leaves nothing selected, and so
    // begins no drag.
    if (m_selected < 0)
        return;
    m_bPressed = true;
    m_pressPoint = point;
    // Keeps the moves and the release coming once the pointer has left the toolbox, as it must to
    // reach the schematic.
    SetCapture();
}

void CToolboxItemWnd::OnMouseMove(UINT, CPoint point)
{
    if (!m_bPressed)
        return;
    // The pointer has to travel the threshold in one direction first, so that a slightly shaky
    // click still only selects.
    if (!m_bDragging
        && (std::abs(point.x - m_pressPoint.x) >= kDragThreshold
            || std::abs(point.y - m_pressPoint.y) >= kDragThreshold))
        BeginItemDrag(point);
    if (m_bDragging)
        m_dragImage.DragMove(point);
}

void CToolboxItemWnd::OnLButtonUp(UINT, CPoint point)
{
    if (!m_bPressed)
        return;
    EndItemDrag(point, true);
}

void CToolboxItemWnd::OnCaptureChanged(CWnd* wnd)
{
    // Another window taking the mouse ends the drag without a drop. The release in EndItemDrag
    // itself gets past this test because m_bPressed is already false by then.
    if (m_bPressed && wnd != this)
        EndItemDrag(CPoint(), false);
    CWnd::OnCaptureChanged(wnd);
}

void CToolboxItemWnd::OnLButtonDblClk(UINT, CPoint point)
{
    // A double click on a heading or on empty space clears the selection, and PlaceSelected then
    // does nothing.
    SelectRow(RowAt(point));
    PlaceSelected();
}

BOOL CToolboxItemWnd::OnMouseWheel(UINT, short zDelta, CPoint)
{
    const int total = ListEnd();
    const int most = std::max(0, total - ListHeight());
    // One notch away from the user (a zDelta of 120) moves up by three plain row heights, one
    // towards the user moves down. The upper limit needs the end of the whole list, so this lays
    // out the remaining rows.
    m_scroll = std::clamp(m_scroll - zDelta / WHEEL_DELTA * 3 * kRowHeight, 0, most);
    Invalidate(FALSE);
    return TRUE;
}

void CToolboxItemWnd::BeginItemDrag(CPoint client)
{
    m_bDragging = true;
    const CString& text = m_rows[size_t(m_selected)].text;
    const float textWidth = float(kDragImageWidth - 8);
    // A map of its own, not the list's: the picture's text is 140 - 8 = 132 pixels wide, and one
    // map serves one width.
    std::map<int, float> lines;
    const int height = WrapMeasure(lines).HeightOf(text, Gdiplus::FontStyleRegular, textWidth);
    Gdiplus::Bitmap picture(kDragImageWidth, height);
    {
        // The inner block ends the drawing before the bitmap is handed to the drag image.
        Gdiplus::Graphics graphics(&picture);
        Gdiplus::SolidBrush fill{Gdiplus::Color(kSelectedFill)};
        graphics.FillRectangle(&fill, 0, 0, kDragImageWidth, height);
        DrawText(graphics, text, kToolboxFace, kToolboxTextSize, kSelectedText, Gdiplus::StringAlignmentNear,
            Gdiplus::StringAlignmentCenter, Gdiplus::RectF(4.0f, 0.0f, textWidth, float(height)),
            Gdiplus::FontStyleRegular, true);
    }
    m_dragImage.SetImage(&picture);
    // The pointer holds the picture at the middle of its left edge.
    m_dragImage.BeginDrag(this, CPoint(0, height / 2), client);
}

void CToolboxItemWnd::EndItemDrag(CPoint client, bool drop)
{
    // Saved because the flags are cleared before the capture is released. A press that never
    // became a drag ends here with its row selected and nothing placed.
    const bool dragged = m_bDragging;
    m_bPressed = false;
    m_bDragging = false;
    m_dragImage.EndDrag();
    if (GetCapture() == this)
        ReleaseCapture();
    if (!drop || !dragged || m_selected < 0 || !m_pSchematicWnd || !m_pSchematicWnd->GetSafeHwnd())
        return;
    // The drop point, in the schematic window's client pixels, must lie in
    // that window.
    CPoint screen = client;
    ClientToScreen(&screen);
    CPoint target = screen;
    m_pSchematicWnd->ScreenToClient(&target);
    CRect area;
    m_pSchematicWnd->GetClientRect(&area);
    if (area.PtInRect(target))
        PlaceEntry(m_rows[size_t(m_selected)].entry, target);
}
