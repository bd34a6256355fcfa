/*
 * Draws two kinds of curve over a component's symbol: a copy of a graph taken at a trigger, and
 * the samples that generated code records while sound runs. For the latter, the code writes into a
 * shared capture that RestartCapture clears. When a process lets the display go,
 * StageCaptureNoLock copies the capture into m_staged under the engine lock and raises a serial.
 * The timer, or a reader of output 1, then publishes it as a graph. The staged, published and
 * announced serials tell which of these steps are still due.
 */
#include "components/gui/displays/EnvelopeDisplays.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "codegen/assemblers/OnePassAssembler.h"
#include "codegen/stream/StreamBase.h"
#include "components/gui/displays/SchematicRedraw_p.h"
#include "core/graph/InitDataContext.h"
#include "engine/SoundProcess.h"
#include "engine/Synth.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/Collections.h"
#include "platform/win32/Locks.h"
#include "platform/window/Ui.h"

namespace {

using EngineLock = std::lock_guard<pf::RankedRecursiveMutex>;

constexpr Gdiplus::ARGB kCurveColour = 0x80FFFF00;
constexpr float kCurveWidth = 2.0f;
// Envelope: the curve's width and height in grid squares.
constexpr float kEnvelopeSpan = 80.0f;
constexpr float kEnvelopeHalfHeight = 3.0f;
// Poly Display: the samples drawn, one pixel apart, and the pixels of 1.0.
constexpr int kShownSamples = 100;
constexpr float kSamplePixels = 20.0f;
// The period of Poly Display's timer.
constexpr UINT kTimerMs = 50;

// The cells the code shares, read and written by host code as 32-bit atomics.
float LoadFloatCell(const float* cell)
{
    // A relaxed 32-bit atomic load cannot see half a float while generated code stores one. It
    // gives no order between cells, so a reader may see a mix of older and newer samples.
    const uint32_t bits = __atomic_load_n(reinterpret_cast<const uint32_t*>(cell), __ATOMIC_RELAXED);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The writing counterpart: the float's bits are copied to an integer so that the store is a single
// 32-bit access.
void StoreFloatCell(float* cell, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    __atomic_store_n(reinterpret_cast<uint32_t*>(cell), bits, __ATOMIC_RELAXED);
}

// The pass-through alone, for a display whose capture could not be made.
const char* const kPassThroughText = "movaps xmm0,in0;movaps out0,xmm0;";

// The capture text; the pass-through alone when an address cannot go into
// code.
CString CaptureText(pf::SPolyCapture* capture)
{
    if (!capture)
        return kPassThroughText;
    // The step that moves the counter on by four is built separately because the jump below needs
    // its assembled length. It loads the counter's address afresh, since eax holds the counter's
    // value by then.
    CString advance;
    bool ok = pf::FormatCodeAddress(advance, "mov eax,%d;", &capture->counter);
    advance += "inc [eax];inc [eax];inc [eax];inc [eax];";
    // The counter counts floats, so eax*4 is a byte offset, and steps of four keep it on the
    // 16-byte boundary movaps demands. The input is stored before the limit is tested: once the
    // counter stops, further samples keep overwriting the same slot, and samples must have room
    // for it.
    CString text = "movaps xmm0,in0;push ebp;";
    ok = ok && pf::FormatCodeAddress(text, "mov ebp,%d;", capture->samples);
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;", &capture->counter);
    text += "mov eax,[eax];movaps dword ptr [ebp + eax*4 +0],xmm0;";
    ok = ok && pf::FormatCodeAddress(text, "mov eax,%d;", &capture->counter);
    text += "mov eax,[eax];\n";
    text.AppendFormat("cmp eax,%d;\n", CInstPolyDisplay::kLastCounted);
    // Skips exactly the advance text that follows. Anything inserted between the two must be
    // counted in this distance.
    text.AppendFormat("jg %d;", AssembleScratch(advance));
    text += advance;
    text += "pop ebp;movaps out0,xmm0;";
    // One failed address discards the whole text, so a capture with a missing address is never
    // assembled and the signal still passes.
    return ok ? text : CString(kPassThroughText);
}

// Draws a polyline through the points, each run of usable points on its
// own. [gui]
template <class PointType>
void DrawRuns(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, const std::vector<PointType>& points,
              const std::vector<bool>& usable)
{
    // Both vectors must be equally long. Usable flags of 1, 1, 0, 1 give one line through the
    // first two points; the last stands alone and is not drawn.
    for (size_t begin = 0; begin < points.size();) {
        size_t end = begin;
        while (end < points.size() && usable[end])
            ++end;
        if (end - begin >= 2)
            graphics.DrawLines(&pen, &points[begin], INT(end - begin));
        begin = end + 1;
    }
}

// Every Poly Display with a running timer, by timer id. [gui]
std::map<UINT_PTR, CInstPolyDisplay*>& TimedDisplays()
{
    // Never deleted, so a display destroyed late in the program's shutdown still finds a live map
    // to remove itself from.
    static auto* displays = new std::map<UINT_PTR, CInstPolyDisplay*>;
    return *displays;
}

void DisplayTimerProc(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/)
{
    // Looking up the id, rather than trusting a pointer, makes a tick harmless if it arrives after
    // StopTimer has removed the display.
    const auto found = TimedDisplays().find(id);
    if (found != TimedDisplays().end())
        found->second->OnRedrawTimer();
}

} // namespace

// ===========================================================================
// CInstEnvelope
// ===========================================================================

CInstEnvelope::~CInstEnvelope() = default;

void CInstEnvelope::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip)
{
    CInstBase::Draw(graphics, zoom, place, clip);
    // Until the first trigger with a graph there is no copy, and the symbol is drawn alone.
    if (!graphics || !m_pCopy)
        return;
    // Only the first quarter of the copy is drawn, as consecutive values: a count of 512 shows 128
    // points. Fewer than 4 values show none.
    const int shown = m_pCopy->m_count / 4;
    std::vector<Gdiplus::Point> points;
    std::vector<bool> usable;
    const float gx = float(m_gridX), gy = float(m_gridY);
    for (int i = 0; i < shown; ++i) {
        // Spreads the points over the span, starting one square into the component. With 128
        // points, point 64 lies 41 squares in. Vertically, values of 1, 0 and -1 fall 1, 4 and 7
        // squares below the component's top.
        const float x = zoom * (float(i) / float(shown) * kEnvelopeSpan + gx + 1.0f);
        const float y = zoom * (gy + 1.0f) + kEnvelopeHalfHeight * zoom
                      - kEnvelopeHalfHeight * zoom * m_pCopy->m_pData[i];
        // Truncated to pixels: a value that is not a number, or lies beyond
        // the integers, has no pixel.
        const bool fits = std::fabs(x) < float(INT_MAX / 2) && std::fabs(y) < float(INT_MAX / 2);
        points.emplace_back(fits ? int(x) : 0, fits ? int(y) : 0);
        usable.push_back(fits);
    }
    const Gdiplus::Pen pen{Gdiplus::Color(kCurveColour), kCurveWidth};
    DrawRuns(*graphics, pen, points, usable);
}

void CInstEnvelope::L2R_TriggerId(int stamp, short /*index*/)
{
    CInConnector* input = GetInput(0);
    const CFloatBuffer* graph = input ? input->GetGraph(stamp) : nullptr;
    if (!graph)
        return;
    // Keeps its own copy, so later painting does not depend on the sender's buffer. The copy is
    // filled before it replaces the old one.
    auto copy = std::make_unique<CFloatBuffer>(graph->m_count);
    std::copy(graph->m_pData, graph->m_pData + graph->m_count, copy->m_pData);
    m_pCopy = std::move(copy);
}

// ===========================================================================
// CInstPolyDisplay
// ===========================================================================

CInstPolyDisplay::CInstPolyDisplay(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX,
                                   BYTE gridY)
    : CInstNamedByGuiTable(root, parent, symbol, gridX, gridY),
      m_holder(sizeof(pf::SPolyCapture), false, root),
      m_pCapture(m_holder.As<pf::SPolyCapture>()),
      m_pEngine(dynamic_cast<CSynth*>(root))
{
    // The text contains the addresses of the capture's fields, so that memory must stay where it
    // is for as long as code made from the text can run.
    m_stage1Text = CaptureText(m_pCapture);
    StartTimer();
}

CInstPolyDisplay::~CInstPolyDisplay()
{
    // Stopping the timer first keeps ticks from reaching a display that is being taken apart. The
    // processes are then told under the engine lock, so that none keeps a pointer to it.
    StopTimer();
    EngineLock lock(pf::EngineMutex());
    for (CSoundProcess* process : m_processes)
        process->RemoveUser(this);
    m_processes.clear();
}

void CInstPolyDisplay::StartTimer()
{
    // A timer without a window belongs to the thread that sets it, and its ticks need that
    // thread's message loop. Without a timer, publishing is left to R2L_GetFloatList.
    if (!m_pEngine || !pf::ui::IsGuiThread())
        return;
    // With no window the system picks the id and ignores the one passed. A result of 0 means
    // failure and is not entered in the map.
    m_timerId = SetTimer(nullptr, 0, kTimerMs, &DisplayTimerProc);
    if (m_timerId)
        TimedDisplays()[m_timerId] = this;
}

void CInstPolyDisplay::StopTimer()
{
    if (!m_timerId)
        return;
    TimedDisplays().erase(m_timerId);
    const UINT_PTR id = m_timerId;
    m_timerId = 0;
    // The timer has to be killed on the thread that owns it. The posted call captures the id by
    // value, as the display may be gone when it runs.
    if (pf::ui::IsGuiThread())
        KillTimer(nullptr, id);
    else if (pf::ui::IsInitialised())
        pf::ui::PostToGuiThread([id] { KillTimer(nullptr, id); });
}

void CInstPolyDisplay::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place, const Gdiplus::RectF* clip)
{
    CInstBase::Draw(graphics, zoom, place, clip);
    if (!graphics || !m_pCapture)
        return;
    std::vector<Gdiplus::PointF> points;
    std::vector<bool> usable;
    const float left = (float(m_gridX) + 2.0f) * zoom, top = (float(m_gridY) + 2.0f) * zoom;
    // Reads the live capture, not the published graph, so a repaint can show a recording still in
    // progress.
    for (int i = 0; i < kShownSamples; ++i) {
        // Zoom moves the curve but does not scale it: a sample of 1 lies at top, 0 lies 20 pixels
        // lower, and the samples stay one pixel apart.
        const Gdiplus::PointF point(left + float(i), top + kSamplePixels - kSamplePixels * GetCapturedSample(i));
        points.push_back(point);
        usable.push_back(std::isfinite(point.X) && std::isfinite(point.Y));
    }
    const Gdiplus::Pen pen{Gdiplus::Color(kCurveColour), kCurveWidth};
    DrawRuns(*graphics, pen, points, usable);
}

int CInstPolyDisplay::GetCounter() const
{
    return m_pCapture ? __atomic_load_n(&m_pCapture->counter, __ATOMIC_RELAXED) : 0;
}

float CInstPolyDisplay::GetCapturedSample(int i) const
{
    if (!m_pCapture || i < 0 || i >= kGraphSize)
        return 0.0f;
    // Each sample takes up four floats, the lanes of one vector, and the first lane is read:
    // sample 3 is at index 12.
    return LoadFloatCell(&m_pCapture->samples[4 * i]);
}

void CInstPolyDisplay::RestartCapture(int stamp, CSoundProcessBase* process)
{
    // One pass may reach the display more than once. Comparing stamps keeps later calls from
    // wiping what the first has started.
    if (stamp == m_resetStamp)
        return;
    m_resetStamp = stamp;
    if (m_pCapture) {
        // Clears the first lane of each group, the lane that GetCapturedSample reads.
        for (int i = 0; i < kGraphSize; ++i)
            StoreFloatCell(&m_pCapture->samples[4 * i], 0.0f);
        __atomic_store_n(&m_pCapture->counter, 0, __ATOMIC_RELAXED);
    }
    m_bActive = 1;
    if (auto* bound = dynamic_cast<CSoundProcess*>(process)) {
        EngineLock lock(pf::EngineMutex());
        // Each process is entered once, so AddUser is matched by a single RemoveUser in the
        // destructor.
        if (pf::IndexOf(m_processes, bound) < 0) {
            m_processes.push_back(bound);
            bound->AddUser(this);
        }
    }
}

void CInstPolyDisplay::R2L_InitData(int passStamp, CInitDataContext* context, short index)
{
    CInstNamedByGuiTable::R2L_InitData(passStamp, context, index);
    if (context)
        context->Register(this);
}

void CInstPolyDisplay::R2L_InitSound(int passStamp, CSoundProcessBase* process, int lane, short index)
{
    RestartCapture(passStamp, process);
    CInstNamedByGuiTable::R2L_InitSound(passStamp, process, lane, index);
}

void CInstPolyDisplay::EnvelopeRelease(int stamp, CSoundProcessBase* process, int /*lane*/)
{
    // A release starts the recording over, so the samples from before it are replaced by those
    // that follow.
    RestartCapture(stamp, process);
}

void CInstPolyDisplay::RemoveVoiceRef(CSoundProcessBase* process)
{
    // Held across both steps, since StageCaptureNoLock requires the engine lock and PublishStaged
    // copies m_staged under the same one.
    EngineLock lock(pf::EngineMutex());
    pf::RemoveEvery(m_processes, dynamic_cast<CSoundProcess*>(process));
    StageCaptureNoLock();
}

void CInstPolyDisplay::StageCaptureNoLock()
{
    PF_THREAD_CHECK(pf::EngineMutex().IsHeldByCurrentThread());
    // The counter counts floats, four to a sample: at 40, ten samples are taken and the rest of
    // the staged graph is 0.
    const int captured = m_pCapture ? std::clamp(GetCounter() / 4, 0, kGraphSize) : 0;
    for (int i = 0; i < kGraphSize; ++i)
        m_staged[size_t(i)] = i < captured ? GetCapturedSample(i) : 0.0f;
    if (m_pCapture)
        __atomic_store_n(&m_pCapture->counter, 0, __ATOMIC_RELAXED);
    // Raised last, with release order, so that a thread that sees the new serial knows a finished
    // copy is waiting.
    m_stagedSerial.fetch_add(1, std::memory_order_release);
}

bool CInstPolyDisplay::PublishStaged()
{
    // A check without the lock, so the frequent ticks with nothing new do not hold up the engine.
    if (m_stagedSerial.load(std::memory_order_acquire) == m_publishedSerial)
        return false;
    auto graph = std::make_unique<CFloatBuffer>(kGraphSize);
    {
        EngineLock lock(pf::EngineMutex());
        std::copy(m_staged.begin(), m_staged.end(), graph->m_pData);
        // Read again under the lock, because another capture may have been staged since the check
        // above. The serial thus belongs to the data just copied; the lock supplies the ordering,
        // so relaxed is enough.
        m_publishedSerial = m_stagedSerial.load(std::memory_order_relaxed);
    }
    m_pGraph.Replace(std::move(graph));
    return true;
}

void CInstPolyDisplay::OnRedrawTimer()
{
    // The generated code stops the counter at 2,048, so this branch of the
    // timer, which publishes a capture that overran, never runs; publication
    // comes from the bound processes letting the display go.
    if (GetCounter() > kLastCounted + 1) {
        m_bActive = 0;
        if (m_pEngine)
            m_pEngine->RemoveDisplayTap(this);
        EngineLock lock(pf::EngineMutex());
        StageCaptureNoLock();
    }
    PublishStaged();
    // Compares serials instead of using PublishStaged's result, because R2L_GetFloatList may have
    // published the graph already and it would then never be announced. Two captures staged
    // between ticks lead to one announcement.
    if (m_publishedSerial == m_announcedSerial)
        return;
    // Noted before the trigger goes out, so a tick arriving while it is being handled does not
    // announce the same graph again.
    m_announcedSerial = m_publishedSerial;
    pf::gui::RedrawInSchematic(*this, true);
    if (COutConnector* output = GetOutput(1))
        output->SendTrigger(NextCallId());
}

CFloatBuffer* CInstPolyDisplay::R2L_GetFloatList(int /*stamp*/, short index)
{
    if (index != 1)
        return nullptr;
    // Publishes first, so a reader gets the latest staged capture without waiting for the next
    // tick. The graph returned still belongs to the display.
    PublishStaged();
    return m_pGraph.get();
}
