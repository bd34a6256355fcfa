// CInstRef's texts: the caption, the connector names, the label editor's
// text, the tooltip text and the caption's label box.
#include "editor/references/InstRef.h"

#include <map>
#include <mutex>

#include "core/graph/InstBase.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/Schematic.h"
#include "core/symbol/Symbol.h"
#include "editor/window/EditorDraw.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"

using Gdiplus::RectF;

namespace {

constexpr int kModuleInputId = 138;

// The two characters backslash and n, as typed, between a Module Input's
// caption and its pin label in the label editor.
const char kSeparator[] = "\\n";
constexpr int kSeparatorLength = 2;
// The pin label that is drawn as none.
const char kNoPinLabel[] = "<0>";

const char kModuleHelp[] = "Module component - these are built from low-level primitives and other "
                           "modules. Double-click to go inside";
const char kBetaSuffix[] = " (R&D)";

// Captions are measured as the schematic draws them: "Arial", 1.1 squares.
const char kLabelFace[] = "Arial";
constexpr float kLabelSize = 1.1f;
constexpr float kTextLayoutWidth = 1000.0f;

// The Module Input (138) behind a reference, which keeps a pin label.
CInstAllIn* ModuleInputOf(CInstBase* inst)
{
    if (!inst || inst->IsModule() || !inst->GetSymbol() || inst->GetTypeId() != kModuleInputId)
        return nullptr;
    return dynamic_cast<CInstAllIn*>(inst);
}

RectF MeasureLabel(const CString& text, float zoom)
{
    Gdiplus::Bitmap bitmap(1, 1);
    Gdiplus::Graphics graphics(&bitmap);
    return MeasureText(graphics, text, kLabelFace, kLabelSize * zoom, 0, kTextLayoutWidth);
}

// The height of "Dummy" at a zoom: every label box is that many text lines
// high, and every hit test asks for it, so each zoom is measured once. The
// fonts are set up before the first measure and do not change during a
// run.
float LabelLineHeight(float zoom)
{
    static std::mutex mutex;
    static std::map<float, float> heights;
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = heights.find(zoom);
    if (known != heights.end())
        return known->second;
    const float height = MeasureLabel("Dummy", zoom).Height;
    heights.emplace(zoom, height);
    return height;
}

} // namespace

CString CInstRef::GetCaption() const
{
    return m_pInst ? m_pInst->m_caption : CString();
}

CString CInstRef::GetHelpText() const
{
    return m_pInst ? m_pInst->GetHelpText() : CString();
}

CString CInstRef::GetConnectorName(int n) const
{
    if (CInstCustom* module = Module()) {
        const CInstBase* inner = nullptr;
        if (IsInputNumber(n))
            inner = module->GetInnerInput(n);
        else if (IsOutputNumber(n))
            inner = module->GetInnerOutput(n - GetInputCount());
        return inner ? inner->m_caption : CString();
    }
    if (IsInputNumber(n))
        return m_pInst->GetInput(n)->GetName();
    if (IsOutputNumber(n))
        return m_pInst->GetOutput(n - GetInputCount())->GetName();
    return CString();
}

CString CInstRef::GetLabelText() const
{
    const CInstAllIn* input = ModuleInputOf(m_pInst);
    if (!input)
        return GetCaption();
    if (input->m_pinLabel == kNoPinLabel)
        return input->m_caption + kSeparator;
    if (input->m_pinLabel.IsEmpty())
        return input->m_caption;
    return input->m_caption + kSeparator + input->m_pinLabel;
}

void CInstRef::SetLabelText(const CString& text) const
{
    if (!m_pInst)
        return;
    CInstAllIn* input = ModuleInputOf(m_pInst);
    const int separator = input ? text.Find(kSeparator) : -1;
    if (!input || separator < 0) {
        m_pInst->m_caption = text;
        if (input)
            input->m_pinLabel.Empty();
        return;
    }
    input->m_caption = text.Left(separator);
    input->m_pinLabel = text.Mid(separator + kSeparatorLength);
    if (input->m_pinLabel.IsEmpty())
        input->m_pinLabel = kNoPinLabel;
}

CString CInstRef::GetTooltipText() const
{
    if (!m_pInst)
        return CString();
    CString name = m_pInst->GetTypeName();
    CString help = GetHelpText();
    if (CInstCustom* module = Module()) {
        if (module->FindTooltipHelp()) {
            name = module->GetTooltipText();
            help.Empty();
        } else {
            if (!module->m_caption.IsEmpty())
                name = module->m_caption;
            if (module->GetContent()->GetInstCount() > 0)
                help = kModuleHelp;
        }
    } else if (m_pInst->GetSymbol() && m_pInst->GetSymbol()->HasTag("beta")) {
        name += kBetaSuffix;
    }
    return help.IsEmpty() ? name : name + "\n" + help;
}

RectF CInstRef::GetLabelRect(float zoom) const
{
    if (!m_pInst)
        return RectF();
    const float lineHeight = LabelLineHeight(zoom);
    const RectF box = GetPixelRect(zoom);
    const float gridX = float(m_pInst->m_gridX);
    const float gridY = float(m_pInst->m_gridY);
    RectF label((IsModule() ? gridX - 1.0f : gridX) * zoom, (gridY - 1.5f) * zoom - 0.3f * lineHeight,
        box.Width - 2.0f * zoom, 1.4f * lineHeight);
    if (m_pInst->m_caption.IsEmpty())
        return label;
    const RectF caption = MeasureLabel(m_pInst->m_caption, zoom);
    float boxWidth = 0.0f;
    if (CInstCustom* module = Module())
        boxWidth = float(module->GetGridWidth()) * zoom;
    else if (m_pInst->GetSymbol())
        boxWidth = box.Width;
    if (caption.Width > boxWidth)
        label.X -= (caption.Width - boxWidth) / 2.0f;
    label.Width = caption.Width + 0.6f * caption.Height;
    return label;
}

bool CInstRef::HitLabel(int px, int py, float zoom) const
{
    return m_pInst && GetLabelRect(zoom).Contains(float(px), float(py));
}
