/*
 * Reports key messages on outputs, answers whether the key named by a text is down, and hides or
 * shows the mouse cursor. A key listener enters or leaves its engine's list each time its enable
 * input is read, and the engine then calls OnKey. The cursor part turns on g_hider, which points
 * to the component whose own m_cursorHide is in force; Apply sets it, and ShowShared or that
 * component's destructor clears it.
 */
#include "components/gui/input/Keyboard.h"

#include <cctype>
#include <climits>
#include <string>

#include "components/gui/PaintInputs_p.h"
#include "core/graph/OutConnector.h"
#include "engine/Synth.h"
#include "platform/window/input/KeyCodes.h"
#include "platform/window/Ui.h"

namespace {

// The Show Cursor that made the components' shared hide; none while the
// cursor is shown as far as they are concerned. [gui] (graph lock held)
CInstShowCursor* g_hider = nullptr;

// The words that name a modifier, searched in this order.
struct ModifierWord {
    // Compared with upper-cased text, so a word added here must be in upper case.
    const char* word;
    int vk;
};

// clang-format off
constexpr ModifierWord kModifierWords[] = {
    {"CTRL",    VK_CONTROL},
    {"CONTROL", VK_CONTROL},
    {"SHIFT",   VK_SHIFT},
    {"ALT",     VK_MENU},
};
// clang-format on

// The leading decimal number of a text by the atoi rule (white space, a
// sign, digits), held at the ends of an int.
long LeadingNumber(const std::string& text)
{
    size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for a negative char, which a byte above
    // 127 can be.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value > INT_MAX / 10 ? long(INT_MAX) + 1 : value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

} // namespace

// ===========================================================================
// CInstKeyListener, CInstKeyDown, CInstKeyUp
// ===========================================================================

CInstKeyListener::CInstKeyListener(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY, bool keyUp)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY), m_keyUp(keyUp)
{ }

CInstKeyListener::~CInstKeyListener()
{
    // The engine calls what is on its lists, so a listener left there would be called after its
    // deletion.
    if (CSynth* engine = Engine()) {
        engine->RemoveKeyDownInst(this);
        engine->RemoveKeyUpInst(this);
    }
}

CSynth* CInstKeyListener::Engine()
{
    // Null when the root is not a CSynth; the callers then leave the lists alone.
    return dynamic_cast<CSynth*>(GetRoot());
}

void CInstKeyListener::ReadEnable()
{
    CSynth* engine = Engine();
    if (!engine)
        return;
    m_enabled = pf::gui::PullBoolean(*this, 0, NextCallId()) ? 1 : 0;
    if (m_enabled)
        m_keyUp ? engine->AddKeyUpInst(this) : engine->AddKeyDownInst(this);
    else
        m_keyUp ? engine->RemoveKeyUpInst(this) : engine->RemoveKeyDownInst(this);
}

void CInstKeyListener::OnAfterLoad()
{
    ReadEnable();
}

int CInstKeyListener::R2L_GetInt(int /*stamp*/, short index)
{
    switch (index) {
    case 0:
        return m_keyCode;
    case 1:
        return m_repeatCount;
    case 2:
        return m_flags;
    default:
        return 0;
    }
}

void CInstKeyListener::L2R_TriggerId(int /*stamp*/, short /*index*/)
{
    ReadEnable();
}

void CInstKeyListener::OnKey(UINT keyCode, UINT repeatCount, UINT flags)
{
    // Stored before the trigger because receivers pull the numbers back through R2L_GetInt.
    // Without an engine they are stored but not announced.
    m_keyCode = int(keyCode);
    m_repeatCount = int(repeatCount);
    m_flags = int(flags);
    if (Engine())
        pf::gui::TriggerOutputs(*this, {0, 1, 2}, NextCallId());
}

CInstKeyDown::CInstKeyDown(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstKeyListener(root, parent, symbol, gridX, gridY, false)
{ }

CInstKeyUp::CInstKeyUp(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstKeyListener(root, parent, symbol, gridX, gridY, true)
{ }

// ===========================================================================
// CInstIsKeyPressed
// ===========================================================================

int CInstIsKeyPressed::KeyOfText(const CString& text)
{
    const std::string typed = text.std();
    const long number = LeadingNumber(typed);
    // 0 stands both for no leading number and for the number 0, and either goes on to the names
    // below. "65xyz" gives 65, while 300 or -5 counts as a number that names no key.
    if (number != 0)
        return number > 0 && number <= 255 ? int(number) : 0;
    if (typed.empty())
        return 0;
    std::string upper = typed;
    for (char& ch : upper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The first row that matches wins, wherever its word stands in the text: "Shift+Ctrl" gives
    // VK_CONTROL.
    for (const ModifierWord& modifier : kModifierWords)
        if (upper.find(modifier.word) != std::string::npos)
            return modifier.vk;
    // Upper-case letters carry Shift (256) in the mapping; what needs no
    // Shift (digits, most punctuation) names no key.
    const int vk = int(VkKeyScanA(upper[0])) - 256;
    // On a US layout 'A' scans as 321 and gives 65; '1' scans as 49 and gives -207, and a
    // character no key types scans as -1 and gives -257, so both end as 0.
    return vk > 0 ? vk : 0;
}

bool CInstIsKeyPressed::R2L_GetBoolean(int stamp, short /*index*/)
{
    const int vk = KeyOfText(pf::gui::PullString(*this, 0, stamp));
    // GetKeyState sets the high bit, making the result negative, while the key is down; the toggle
    // state in the low bit does not count here.
    return vk > 0 && GetKeyState(vk) < 0;
}

void CInstIsKeyPressed::L2R_TriggerId(int stamp, short /*index*/)
{
    if (COutConnector* output = GetOutput(0))
        output->SendTrigger(stamp);
}

// ===========================================================================
// CInstShowCursor
// ===========================================================================

CInstShowCursor::~CInstShowCursor()
{
    // Left in place, the pointer would lead the next ShowShared into a deleted component.
    if (g_hider == this)
        g_hider = nullptr;
}

bool CInstShowCursor::IsCursorShown()
{
    return g_hider == nullptr;
}

void CInstShowCursor::ShowShared()
{
    if (!g_hider)
        return;
    // The hide is undone on the component that made it, which need not be the one that was
    // triggered.
    g_hider->m_cursorHide.Show();
    g_hider = nullptr;
}

void CInstShowCursor::L2R_TriggerId(int /*stamp*/, short index)
{
    if (index != 0)
        return;
    if (pf::ui::IsInitialised() && !pf::ui::IsGuiThread()) {
        // The component may be deleted before the posted call runs, so the lambda carries a watch
        // of its own and tests it before using this.
        pf::ui::PostToGuiThread([this, watch = m_liveness.GetWatch()] {
            if (*watch)
                Apply();
        });
        return;
    }
    Apply();
}

void CInstShowCursor::Apply()
{
    const bool show = pf::gui::PullBoolean(*this, 0, NextCallId());
    if (!pf::gui::IsLinked(*this, 0)) {
        ShowShared();
        return;
    }
    if (show) {
        if (IsCursorShown())
            return;
        // Moved while still hidden, so the cursor reappears at its old place. The test is on this
        // component's own m_holding: a show from another one that held nothing leaves the cursor
        // where it is.
        if (m_holding)
            pf::gui::MoveCursorTo(m_savedCursor);
        ShowShared();
        m_holding = 0;
        return;
    }
    // A second hide changes nothing: g_hider stays with the first component, and neither the hold
    // input nor the position is read.
    if (!IsCursorShown())
        return;
    m_holding = pf::gui::PullBoolean(*this, 1, NextCallId()) ? 1 : 0;
    if (m_holding)
        m_savedCursor = pf::gui::CursorPosition();
    m_cursorHide.Hide();
    g_hider = this;
}
