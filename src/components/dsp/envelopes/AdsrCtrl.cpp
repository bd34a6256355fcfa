/*
 * Keeps four envelope parameters in step with three handles and hands them to generated code as
 * lane variables. The parameters are what is stored; the segment ends are fractions of the
 * picture's width derived from them. DerivePositions goes from parameters to ends after loading,
 * and OnHandleDragged goes back from a moved end to its parameter. EnvelopeStart turns the
 * parameters into slopes for one lane, while the pulls report them on a scale of their own.
 */
#include "components/dsp/envelopes/AdsrCtrl.h"

#include <algorithm>
#include <cmath>

#include "components/dsp/envelopes/AdsrText_p.h"
#include "components/dsp/streams/LaneVariables.h"
#include "core/graph/OutConnector.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/mfc/Archive.h"

using namespace pf::picture;

namespace {

// The handles' ids.
constexpr int kAttackHandle = 1;
constexpr int kDecayHandle = 2;
constexpr int kReleaseHandle = 4;
// The Int pulls' pins.
constexpr short kAttackPin = 0;
constexpr short kDecayPin = 1;
constexpr short kSustainPin = 2;
constexpr short kReleasePin = 3;

// trunc((base^p - 1) x scale + 1), the scale a 32-bit float.
int LogCount(double base, float scale, float parameter)
{
    // The added 1 keeps the count at 1 or more for parameters from 0 up, so it can serve as a
    // divisor. With base 100000, scale 4.00004 and parameter 0.5 the sum is about 1261.9, giving
    // 1261.
    return int((std::pow(base, double(parameter)) - 1.0) * double(scale) + 1.0);
}

} // namespace

// ===========================================================================
// CInstAdsrCtrl
// ===========================================================================

CInstAdsrCtrl::CInstAdsrCtrl(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                             BYTE gridY)
    : CInstHandlePicture(root, parent, symbol, gridX, gridY, -1, false)
{
    SetPictureSize(kDefaultWidth, kDefaultHeight, kDefaultWidth, kDefaultHeight);
    // 1 square wide, as high as the picture.
    CGuiDragItem* attack
        = AddHandle(std::make_unique<CGuiDragItem>(kAttackHandle, 0.0f, 0.5f, 1.0f, 1.0f, &m_attackEnd, nullptr));
    attack->m_bWidthScales = false;
    // A quarter of the width stands for parameter 1, so within these limits the end times 4 stays
    // within 0 to 1.
    attack->SetXLimits(0.0f, 0.25f);
    // 1.5 x 1.5 squares.
    CGuiDragItem* decay = AddHandle(
        std::make_unique<CGuiDragItem>(kDecayHandle, 0.0f, 0.0f, 1.5f, 1.5f, &m_decayEnd, &m_levelHeight));
    decay->m_bWidthScales = false;
    decay->m_bHeightScales = false;
    // The limit takes the address of m_attackEnd, because the decay segment starts wherever the
    // attack ends.
    decay->SetXLimitSource(&m_attackEnd, 0.25f);
    decay->SetYLimits(0.0f, 1.0f);
    CGuiDragItem* release = AddHandle(
        std::make_unique<CGuiDragItem>(kReleaseHandle, 0.0f, 0.5f, 1.0f, 1.0f, &m_releaseEnd, nullptr));
    release->m_bWidthScales = false;
    // The sustain end has no handle of its own; it moves only when the attack or decay handle
    // does.
    release->SetXLimitSource(&m_sustainEnd, 0.25f);

    m_asmText = pf::stream_text::Lines(
        pf::adsr_text::Declarations(EAdsr::kQuarterRate)
        + pf::adsr_text::Core(EAdsr::kQuarterRate, {/*stageOutput=*/false, /*clamp=*/false}));
    // Comes after m_asmText is filled, as that is the text to be assembled.
    BuildCode();
}

// With all parameters at 0.5 and the sustain length 1, the ends are 0.125, 0.25, 0.5 and 0.625.
// The level height counts from the top, so it is 1 minus the sustain level.
void CInstAdsrCtrl::DerivePositions()
{
    m_attackEnd = m_attack / 4;
    m_decayEnd = (m_attack + m_decay) / 4;
    m_sustainEnd = (m_attack + m_decay + m_sustainLength) / 4;
    m_releaseEnd = (m_attack + m_decay + m_sustainLength + m_release) / 4;
    m_levelHeight = 1 - m_sustainLevel;
}

// ----- Loading and saving

void CInstAdsrCtrl::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    float width = 0, height = 0, attack = 0, decay = 0, sustainLevel = 0, release = 0;
    // The order is the stored format and must match SaveData.
    archive >> width >> height >> attack >> decay >> sustainLevel >> release;
    SetPictureSize(width, height, kDefaultWidth, kDefaultHeight);
    m_attack = UnitParameter(attack, kDefaultParameter);
    m_decay = UnitParameter(decay, kDefaultParameter);
    m_sustainLevel = UnitParameter(sustainLevel, kDefaultParameter);
    m_release = UnitParameter(release, kDefaultParameter);
    // Has to follow the four assignments, or the handles would still stand at the previous
    // envelope's ends.
    DerivePositions();
}

void CInstAdsrCtrl::SaveData(CArchive& archive)
{
    archive << m_width << m_height << m_attack << m_decay << m_sustainLevel << m_release;
}

// ----- Schematic drawing and size

void CInstAdsrCtrl::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip)
{
    if (!graphics)
        return;
    // The body is opaque, so it goes first; filled later it would cover the pins and caption.
    FillBody(graphics, m_gridX * zoom, m_gridY * zoom, zoom);
    CInstBase::Draw(graphics, zoom, place, clip);
    DrawFrontPanel(0, 0, graphics, zoom);
}

void CInstAdsrCtrl::DrawAt(Gdiplus::Graphics* graphics, float x, float y, float zoom)
{
    if (!graphics)
        return;
    FillBody(graphics, x, y, zoom);
    CInstBase::DrawAt(graphics, x, y, zoom);
    // Paints at the given pixel position directly, since DrawFrontPanel would place the picture by
    // the component's grid position.
    PaintPictureInBody(graphics, x, y, zoom);
}

void CInstAdsrCtrl::DrawExtra(float x, float y, Gdiplus::Graphics* graphics, float zoom)
{
    DrawAt(graphics, x, y, zoom);
}

void CInstAdsrCtrl::SetWidth(float width, float height)
{
    // Takes off the margins that GetExtent adds: 16 x 9 gives a picture of 12 x 7. The present
    // size is the fallback, so a NaN leaves that side as it was.
    SetPictureSize(width - 4, height - 2, m_width, m_height);
}

// ----- Mouse

void CInstAdsrCtrl::OnHandleDragged(const CGuiDragItem& handle)
{
    switch (handle.m_id) {
    case kAttackHandle:
        // The old value is the fallback, so a NaN position leaves the parameter alone.
        m_attack = UnitParameter(m_attackEnd * 4, m_attack);
        // The decay end is moved before FollowDecayEnd, which builds on it. From all defaults, an
        // attack end dragged to 0.2 puts the decay end at 0.325, the sustain end at 0.575 and the
        // release end at 0.7.
        m_decayEnd = m_attackEnd + m_decay / 4;
        FollowDecayEnd();
        break;
    case kDecayHandle:
        // Only the distance from the attack end counts: a decay end at 0.3 with the attack end at
        // 0.125 gives 0.175 x 4 = 0.7.
        m_decay = UnitParameter((m_decayEnd - m_attackEnd) * 4, m_decay);
        FollowDecayEnd();
        // This handle also moves vertically: a height of 0.25 from the top means a sustain level
        // of 0.75.
        m_sustainLevel = UnitParameter(1 - m_levelHeight, m_sustainLevel);
        break;
    case kReleaseHandle:
        m_release = UnitParameter((m_releaseEnd - m_sustainEnd) * 4, m_release);
        break;
    default:
        break;
    }
}

void CInstAdsrCtrl::FollowDecayEnd()
{
    // The release end is measured from the new sustain end, so the order of these two lines
    // matters.
    m_sustainEnd = m_decayEnd + m_sustainLength / 4;
    m_releaseEnd = m_sustainEnd + m_release / 4;
}

// ----- Pulls and the panel

float CInstAdsrCtrl::R2L_GetFloat(int /*stamp*/, short index)
{
    return index == kSustainPin ? m_sustainLevel : 0.0f;
}

int CInstAdsrCtrl::R2L_GetInt(int /*stamp*/, short index)
{
    switch (index) {
    case kAttackPin:
        return PullCount(m_attack);
    case kDecayPin:
        return PullCount(m_decay);
    case kReleasePin:
        return PullCount(m_release);
    default:
        return 1;
    }
}

void CInstAdsrCtrl::L2R_Paint(int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom,
                              short /*index*/, CInstBase* drawOwner, const Gdiplus::RectF* clip)
{
    // At the view's origin; the panel's own state is given back for the
    // components after this one.
    const auto paint = [&](auto&& draw) {
        if (!graphics)
            return;
        // The translation and smoothing set here must not reach the output's DrawView, which is
        // given x and y itself.
        const Gdiplus::GraphicsState state = graphics->Save();
        graphics->TranslateTransform(-x, -y);
        graphics->SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);
        draw(*graphics);
        graphics->Restore(state);
    };
    // Painted in layers: frame and handles lie beneath whatever the output's view draws, and the
    // segments are laid over it.
    paint([&](Gdiplus::Graphics& g) { PaintFrameAndHandles(g, zoom); });
    if (COutConnector* output = GetOutput(0))
        output->DrawView(stamp, graphics, x, y, zoom, drawOwner, clip);
    paint([&](Gdiplus::Graphics& g) { PaintLines(g, zoom); });
}

void CInstAdsrCtrl::PaintLines(Gdiplus::Graphics& graphics, float zoom)
{
    // The ends are worked out from the parameters, not read from the handle positions. An attack
    // of 0 draws its line straight up the left edge.
    const float attack = m_attack / 4;
    const float decay = attack + m_decay / 4;
    const float sustain = decay + m_sustainLength / 4;
    const float release = sustain + m_release / 4;
    const float level = m_sustainLevel;
    DrawLine(graphics, zoom, {0, 0}, {attack, 1});
    DrawLine(graphics, zoom, {attack, 1}, {decay, level});
    DrawLine(graphics, zoom, {decay, level}, {sustain, level});
    DrawLine(graphics, zoom, {sustain, level}, {release, 0});
}

CString CInstAdsrCtrl::GetTypeName()
{
    return "ADSR Ctrl";
}

// ----- Voices

int CInstAdsrCtrl::LaneCount(float parameter)
{
    return LogCount(100000.0, 4.00004f, parameter);
}

int CInstAdsrCtrl::PullCount(float parameter)
{
    return LogCount(10000.0, 10.001f, parameter);
}

void CInstAdsrCtrl::EnvelopeStart(int /*stamp*/, CSoundProcessBase* process, int lane)
{
    // One copy of the sustain level serves the level and both slopes, so the decay ends where the
    // release begins.
    const double s = m_sustainLevel;
    const int a = LaneCount(m_attack);
    const int d = LaneCount(m_decay);
    const int r = LaneCount(m_release);
    SetLaneVar(process, "sustain", lane, float(s));
    // Slopes are per update, and one update covers four samples, hence the 4. An attack of 1261
    // samples rises by about 0.00317 an update and nears 1 after some 315 updates.
    SetLaneVar(process, "attack", lane, float(4.0 / a));
    // Falls from 1 to the sustain level over d samples; a sustain level of 1 gives no slope.
    SetLaneVar(process, "decay", lane, float(-4.0 * (1.0 - s) / d));
    // Assumes the release starts at the sustain level and runs down to 0 over r samples.
    SetLaneVar(process, "release", lane, float(-4.0 * s / r));
    // At least one update: a release of no updates would take the
    // reciprocal of 0 and never end.
    SetLaneVar(process, "relSamples", lane, float(-std::max(r / 4, 1)));
}

void CInstAdsrCtrl::InitSoundLane(int passStamp, CSoundProcessBase* process, int lane, short /*index*/)
{
    // The parameters are written first, so the lane has its values when EnvelopeRelease registers
    // the stage.
    EnvelopeStart(passStamp, process, lane);
    EnvelopeRelease(passStamp, process, lane);
}

void CInstAdsrCtrl::OnLaneRelease(CSoundProcessBase* process, int lane)
{
    // A lane let go during its attack or decay does not stand at the sustain level, which the
    // slope from EnvelopeStart takes for granted. Only this lane's flag is cleared; its other
    // variables keep their values.
    SetLaneVar(process, "bcalculated", lane, 0.0f);
}
