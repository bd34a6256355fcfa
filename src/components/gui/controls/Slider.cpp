/*
 * Keeps one number that a dragged handle moves between 0 and 1 and hands it to a voice's lane when
 * that voice starts. The handle works directly on m_value, which drawing and saving read and
 * EnvelopeStart copies into the generated code's variable. The constructor must set the code text
 * before BuildCode.
 */
#include "components/gui/controls/Slider.h"

#include <memory>

#include "components/dsp/streams/LaneVariables.h"
#include "components/dsp/streams/StreamText_p.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "core/module/InstCustom.h"
#include "platform/mfc/Archive.h"

using namespace pf::picture;

CInstSlider::CInstSlider(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY)
{
    SetPictureSize(kDefaultWidth, kDefaultHeight, kDefaultWidth, kDefaultHeight);
    // The handle holds the address of m_value, so a drag changes the member with no further call.
    // With both scale flags off it keeps its size when the picture is resized.
    CGuiDragItem* handle = AddHandle(std::make_unique<CGuiDragItem>(1, 0.5f, 0.5f, 1.5f, 1.0f, &m_value, nullptr));
    handle->m_bWidthScales = false;
    handle->m_bHeightScales = false;
    handle->SetXLimits(0.0f, 1.0f);
    handle->SetColour(kHandleColour);
    m_asmText = pf::stream_text::Lines("float value=1.0;movaps xmm0,value;movaps out0,xmm0;");
    BuildCode();
}

// ----- Loading and saving

void CInstSlider::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    float width = 0, height = 0, value = 0;
    archive >> width >> height >> value;
    SetPictureSize(width, height, kDefaultWidth, kDefaultHeight);
    m_value = UnitParameter(value, kDefaultValue);
}

void CInstSlider::SaveData(CArchive& archive)
{
    archive << m_width << m_height << m_value;
}

// ----- Schematic drawing, size and mouse

void CInstSlider::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* /*place*/, const Gdiplus::RectF* /*clip*/)
{
    if (!graphics)
        return;
    FillBody(graphics, m_gridX * zoom, m_gridY * zoom, zoom);
    DrawFrontPanel(0, 0, graphics, zoom);
    DrawConnectors(graphics, zoom);
}

void CInstSlider::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    // Written this way the test also rejects a NaN zoom, and it guards the divisions below, which
    // turn pixels into squares: 200 at zoom 10 is 20.
    if (!graphics || !(zoom > 0.0f))
        return;
    FillBody(graphics, x, y, zoom);
    PaintPictureInBody(graphics, x, y, zoom);
    for (COutConnector* output : m_outputs)
        output->DrawPin(graphics, zoom, x / zoom, y / zoom);
}

bool CInstSlider::TakesPress() const
{
    // Without a parent, or with one that is not a CInstCustom, the cast gives null and presses are
    // taken.
    const auto* module = dynamic_cast<const CInstCustom*>(GetParent());
    return !(module && module->m_panelEditSwitch);
}

void CInstSlider::SetWidth(float width, float /*height*/)
{
    SetPictureSize(width - 4, m_height, m_width, m_height);
}

void CInstSlider::PaintLines(Gdiplus::Graphics& graphics, float zoom)
{
    DrawLine(graphics, zoom, {m_value, 1}, {m_value, 0});
}

// ----- Voices

void CInstSlider::R2L_InitData(int /*passStamp*/, CInitDataContext* context, short /*index*/)
{
    if (context && context->Register(this))
        AddRestartVars(context);
}

void CInstSlider::EnvelopeStart(int /*stamp*/, CSoundProcessBase* process, int lane)
{
    // The name must match the variable declared in the constructor's code text.
    pf::SetLaneVariable(GetCode(), process, "value", lane, m_value);
}

void CInstSlider::InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    EnvelopeStart(passStamp, process, lane);
}
