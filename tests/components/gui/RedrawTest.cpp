// The redraw components: Redraw and Redraw Area repaint at once, or once at
// the next tick while the host automates; HiRes repaints every time; a
// deferred Redraw Area repaints the union of its areas; suspended redraws
// are dropped; Suspend Redraws tells a preset switch. And the engine's
// window calls made from other threads, carried over to the GUI thread.
#include "components/gui/drawing/Redraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "components/gui/GuiTestSupport.h"
#include "core/graph/SchematicViewBase.h"
#include "core/module/ComponentFactory.h"
#include "core/module/PresetServices.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

constexpr short kRedrawAreaId = 131;
constexpr short kRedrawId = 132;
constexpr short kSuspendRedrawsId = 477;

// The host automates parameters for the scope.
class Automation {
public:
    Automation() { CSynth::SetHostAutomation(true); }
    ~Automation() { CSynth::SetHostAutomation(false); }
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;
};

class RedrawTest : public GuiTest {
protected:
    // A Redraw below the probe root with a DoIt source and, when asked, a
    // HiRes source that is true.
    CInstRedraw* NewRedraw(bool hiRes)
    {
        auto* redraw = Make<CInstRedraw>(kRedrawId);
        Link(Head(), 0, redraw);
        m_doIt = NewSource(pf::conn::Trigger);
        Link(m_doIt, 0, redraw, 1);
        if (hiRes) {
            ValueSource* on = NewSource(pf::conn::Boolean);
            on->m_bool = true;
            Link(on, 0, redraw, 2);
        }
        return redraw;
    }
    // A Redraw Area below the probe root, its Area from m_area and its DoIt
    // from m_doIt.
    CInstRedrawArea* NewRedrawArea(bool withArea = true)
    {
        auto* redraw = Make<CInstRedrawArea>(kRedrawAreaId);
        Link(Head(), 0, redraw);
        m_doIt = NewSource(pf::conn::Trigger);
        Link(m_doIt, 0, redraw, 2);
        if (withArea) {
            m_area = NewSource(pf::conn::Area);
            m_area->m_area = Gdiplus::RectF(1, 1, 2, 2);
            m_areaLink = Link(m_area, 0, redraw, 1);
        }
        return redraw;
    }
    void DoIt(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            m_doIt->Fire(m_engine->NextCallId());
    }
    // The bounds of each region the probe root received; none for a request
    // without a region.
    std::vector<std::optional<AreaValues>> Regions()
    {
        std::vector<std::optional<AreaValues>> regions;
        for (const ProbeRoot::RegionCall& call : Head()->m_regions)
            regions.push_back(call.bounds ? std::optional<AreaValues>(Values(*call.bounds)) : std::nullopt);
        return regions;
    }

    ValueSource* m_doIt = nullptr;
    ValueSource* m_area = nullptr;
    CLink* m_areaLink = nullptr;
};

// Fifty triggers within one tick: one repaint at the tick while the host
// automates, every one at once otherwise or with HiRes.
TEST_F(RedrawTest, FiftyTriggersInOneTickRepaintOnceWhileTheHostAutomates)
{
    struct Case {
        bool automating;
        bool hiRes;
        size_t beforeTick;
        size_t afterTick;
    };
    const Case cases[] = {
        {true, false, 0, 1},
        {true, true, 50, 50},
        {false, false, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.automating ? "automating" : "not automating")
                                        << (c.hiRes ? ", HiRes" : ""));
        ClearChain();
        Head()->m_invalidates.clear();
        CInstRedraw* redraw = NewRedraw(c.hiRes);
        EXPECT_EQ(redraw->m_bHiRes, c.hiRes);
        {
            std::optional<Automation> automation;
            if (c.automating)
                automation.emplace();
            DoIt(50);
            EXPECT_EQ(Head()->m_invalidates.size(), c.beforeTick);
            redraw->OnTick();
            EXPECT_EQ(Head()->m_invalidates.size(), c.afterTick);
            redraw->OnTick();
            EXPECT_EQ(Head()->m_invalidates.size(), c.afterTick) << "nothing waits after the tick";
        }
    }
}

TEST_F(RedrawTest, SuspendedRedrawsAreDroppedNotQueued)
{
    CInstRedraw* redraw = NewRedraw(false);
    m_engine->RaiseRedrawSuspension();
    DoIt();
    {
        Automation automation;
        DoIt();
        EXPECT_FALSE(redraw->IsRedrawPending());
    }
    m_engine->LowerRedrawSuspension();
    EXPECT_TRUE(Head()->m_invalidates.empty());

    // Deferred, then suspended before the tick: the tick drops it.
    {
        Automation automation;
        DoIt();
        EXPECT_TRUE(redraw->IsRedrawPending());
        m_engine->RaiseRedrawSuspension();
        redraw->OnTick();
        m_engine->LowerRedrawSuspension();
        EXPECT_FALSE(redraw->IsRedrawPending());
        redraw->OnTick();
    }
    EXPECT_TRUE(Head()->m_invalidates.empty());
    DoIt();
    EXPECT_EQ(Head()->m_invalidates.size(), 1u);
}

TEST_F(RedrawTest, OutsideAnEngineNothingIsDeferredAndHiResFollowsItsInput)
{
    std::unique_ptr<CInstBase> made(CreateInst(nullptr, nullptr, kRedrawId, 0, 0));
    auto* outside = dynamic_cast<CInstRedraw*>(made.get());
    ASSERT_NE(outside, nullptr);
    {
        Automation automation;
        outside->RequestRedraw();
    }
    EXPECT_FALSE(outside->IsRedrawPending());

    CInstRedraw* redraw = NewRedraw(false);
    ValueSource* hiRes = NewSource(pf::conn::Boolean);
    Link(hiRes, 0, redraw, 2);
    EXPECT_FALSE(redraw->m_bHiRes);
    hiRes->m_bool = true;
    hiRes->Fire(m_engine->NextCallId());
    EXPECT_TRUE(redraw->m_bHiRes);
    hiRes->m_bool = false;
    redraw->OnAfterLoad();
    EXPECT_FALSE(redraw->m_bHiRes);
}

// Triggered during automation at (1, 1, 2, 2), the area moved to (5, 1, 2,
// 2) before the tick: the tick repaints the union.
TEST_F(RedrawTest, ADeferredAreaRepaintsTheUnionOfItsAreas)
{
    CInstRedrawArea* redraw = NewRedrawArea();
    {
        Automation automation;
        DoIt();
        EXPECT_TRUE(redraw->m_bAreaCaptured);
        m_area->m_area = Gdiplus::RectF(5, 1, 2, 2);
        DoIt(10);
        EXPECT_TRUE(Head()->m_regions.empty());
        redraw->OnTick();
    }
    EXPECT_EQ(Regions(), (std::vector<std::optional<AreaValues>>{AreaValues{1, 1, 6, 2}}));
    EXPECT_FALSE(redraw->m_bAreaCaptured);

    // Not deferred: the area of the moment.
    m_area->m_area = Gdiplus::RectF(2, 3, 4, 5);
    DoIt();
    EXPECT_EQ(Regions().back(), (AreaValues{2, 3, 4, 5}));
}

TEST_F(RedrawTest, WithoutAnAreaThePreviousRegionGoesUpAgain)
{
    NewRedrawArea(false);
    DoIt();
    EXPECT_EQ(Regions(), (std::vector<std::optional<AreaValues>>{std::nullopt})) << "never a region";

    ClearChain();
    Head()->m_regions.clear();
    NewRedrawArea();
    DoIt();
    DeleteLink(m_areaLink);
    DoIt();
    EXPECT_EQ(Regions(),
              (std::vector<std::optional<AreaValues>>{AreaValues{1, 1, 2, 2}, AreaValues{1, 1, 2, 2}}));
}

TEST_F(RedrawTest, HiResRepaintsTheAreaAtOnceEvenWhileAutomating)
{
    CInstRedrawArea* redraw = NewRedrawArea();
    ValueSource* hiRes = NewSource(pf::conn::Boolean);
    hiRes->m_bool = true;
    Link(hiRes, 0, redraw, 3);
    EXPECT_TRUE(redraw->m_bHiRes);
    Automation automation;
    DoIt(3);
    EXPECT_EQ(Head()->m_regions.size(), 3u);
    EXPECT_FALSE(redraw->IsRedrawPending());
}

// ---------------------------------------------------------------------------
// Suspend Redraws

// A preset manager that reads a Suspend Redraws while it switches programs.
class ReadingPresetManager : public CInstBase, public CPresetManagerBase {
public:
    ReadingPresetManager(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, CInstBase* reader)
        : CInstBase(root, parent, symbol, 0, 0), m_pReader(reader)
    {
    }
    void BuildParameterMap() override {}
    CInstBase* FindManagedTarget() override { return nullptr; }
    void SendProgramState(int /*reevaluate*/) override
    {
        m_seen.push_back(m_pReader->R2L_GetBoolean(NextCallId(), 0));
    }

    CInstBase* m_pReader;
    std::vector<bool> m_seen;
};

TEST_F(RedrawTest, SuspendRedrawsTellsAPresetSwitch)
{
    std::unique_ptr<CInstBase> outside(CreateInst(nullptr, nullptr, kSuspendRedrawsId, 0, 0));
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->R2L_GetBoolean(0, 0));

    auto* suspend = Make<CInstSuspendRedraws>(kSuspendRedrawsId);
    EXPECT_FALSE(suspend->R2L_GetBoolean(m_engine->NextCallId(), 0));
    auto* manager = Add<ReadingPresetManager>(OwnSymbol({}, {}), suspend);
    m_engine->AddPresetManager(manager);
    m_engine->ReevaluatePresetManagers();
    m_engine->RemovePresetManager(manager);
    EXPECT_EQ(manager->m_seen, (std::vector<bool>{true}));
    EXPECT_FALSE(suspend->R2L_GetBoolean(m_engine->NextCallId(), 0));
}

// ---------------------------------------------------------------------------
// Redraws asked for on other threads

// A window that records the thread of every call and how many requests had
// been asked for by then.
class ThreadView : public CSchematicViewBase {
public:
    explicit ThreadView(const std::atomic<int>& asked) : m_asked(asked) {}

    bool IsAlternateLinkColour() const override { return false; }
    void GetSelectionRect(Gdiplus::Rect& rect, bool) override { rect = Gdiplus::Rect(); }
    void GetClientRect(Gdiplus::Rect& rect) override { rect = Gdiplus::Rect(0, 0, 100, 100); }
    void RepaintRect(const Gdiplus::Rect&) override { Record(); }
    void RepaintComponent(CInstBase*) override { Record(); }
    void RepaintComponentArea(CInstBase*, const Gdiplus::Rect&) override { Record(); }
    void RepaintNow() override { Record(); }
    bool IsWindowVisible() const override
    {
        Record();
        return true;
    }

    struct Call {
        std::thread::id thread;
        int asked;
    };
    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void Record() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back({std::this_thread::get_id(), m_asked.load()});
    }

    const std::atomic<int>& m_asked;
    mutable std::mutex m_mutex;
    mutable std::vector<Call> m_calls;
};

class RedrawThreads : public GuiTest {};

TEST_F(RedrawThreads, RequestsFromOtherThreadsReachTheWindowOnTheGuiThread)
{
    constexpr int kThreads = 8;
    constexpr int kRequests = 1000;
    pf::ui::test::Driver driver;
    // A request counts as asked for before it is made: the window may serve it
    // before the asking thread gets to count it as returned, and a repaint
    // that started after the last request was asked for is one that follows it.
    std::atomic<int> asked{0};
    std::atomic<int> returned{0};
    ThreadView view(asked);
    m_engine->m_pSchematicWnd = &view;
    {
        pf::GraphMutexReleaseScope release;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([this, t, &asked, &returned] {
                for (int i = 0; i < kRequests; ++i) {
                    const Gdiplus::Rect area(t, i % 7, 4, 4);
                    ++asked;
                    m_engine->Redraw(i % 2 ? nullptr : &area);
                    ++returned;
                }
            });
        }
        while (returned.load() < kThreads * kRequests) {
            driver.Pump();
            std::this_thread::yield();
        }
        for (std::thread& thread : threads)
            thread.join();
        driver.Pump();
    }
    const std::vector<ThreadView::Call> calls = view.Calls();
    m_engine->m_pSchematicWnd = nullptr;
    ASSERT_FALSE(calls.empty());
    const std::thread::id gui = std::this_thread::get_id();
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [gui](const ThreadView::Call& call) {
        return call.thread == gui;
    }));
    EXPECT_EQ(calls.back().asked, kThreads * kRequests) << "a repaint after the last request";
}

} // namespace
} // namespace gui_test
