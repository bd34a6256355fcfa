// The keyboard and cursor components with the engine in the program's
// schematic window, keys and pointer driven through the window layer
// off-screen: the key a text names for Is Key Pressed, Key Down and Key Up
// switched on and off and fed repeated keys, and the shared hide of the
// Show Cursor components.
#include "components/gui/input/Keyboard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "components/gui/MouseTestSupport.h"
#include "core/module/ComponentFactory.h"
#include "platform/win32/Locks.h"
#include "platform/window/input/KeyCodes.h"
#include "platform/window/display/TestDriver.h"

namespace gui_test {
namespace {

using pf::ui::test::KeycodeOf;

constexpr short kKeyDownId = 210;
constexpr short kKeyUpId = 211;
constexpr short kIsKeyPressedId = 253;
constexpr short kShowCursorId = 329;

class KeyboardTest : public PanelInput {
protected:
    void SetUp() override
    {
        PanelInput::SetUp();
        Window()->SetFocus();
    }
    // A component of the type in the top module, not on the panel.
    template <class T> T* Place(short typeId)
    {
        auto* inst = dynamic_cast<T*>(CreateInst(BuilderEngine(), Top(), typeId, 2, 2));
        if (inst)
            Top()->AddContentInst(inst);
        return inst;
    }
};

// ---------------------------------------------------------------------------
// Is Key Pressed

// A leading number is the virtual key (1 to 255); else a modifier's name
// anywhere in the upper-cased text, in the order CTRL, CONTROL, SHIFT, ALT;
// else the key that types the first character upper-cased, without Shift.
TEST_F(KeyboardTest, TheKeyATextNames)
{
    const struct {
        const char* text;
        int vk;
    } cases[] = {
        {"65", 65},
        {"ctrl+x", VK_CONTROL},
        {"Alt", VK_MENU},
        {"0", 0},
        {"", 0},
        {"q", 'Q'},
        {"Q", 'Q'},
        {"shift", VK_SHIFT},
        {"alt+shift", VK_SHIFT},
        {"my control", VK_CONTROL},
        {" 66 keys", 66},
        {"-5", 0},
        {"300", 0},
        {"5", 5},
        {"5a", 5},
        {"a5", 'A'},
        {"7x", 7},
        {"x7", 'X'},
        {"!", '1'},
        {"\xc3\xa9", 0},
        {"99999999999", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInstIsKeyPressed::KeyOfText(c.text), c.vk) << '"' << c.text << '"';
}

// The answer is the key's state at the pull, as the window layer keeps it
// from the key events; a trigger goes on with its stamp.
TEST_F(KeyboardTest, IsKeyPressedAnswersWhileTheKeyIsHeld)
{
    auto* pressed = Place<CInstIsKeyPressed>(kIsKeyPressedId);
    ValueSource* text = Feed(pressed, 0, pf::conn::String);
    for (const auto& held :
        {std::make_pair("q", UINT('Q')), {"ctrl+x", UINT(VK_CONTROL)}, {"65", UINT('A')}}) {
        SCOPED_TRACE(held.first);
        text->m_string = held.first;
        EXPECT_FALSE(pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0));
        m_driver->KeyDown(KeycodeOf(held.second));
        EXPECT_TRUE(pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0));
        m_driver->KeyUp(KeycodeOf(held.second));
        EXPECT_FALSE(pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0));
    }
    text->m_string = "0";
    m_driver->KeyDown(KeycodeOf('0'));
    EXPECT_FALSE(pressed->R2L_GetBoolean(BuilderEngine()->NextCallId(), 0)) << "a text that names no key";
    m_driver->KeyUp(KeycodeOf('0'));

    TriggerProbe* probe = Probe(pressed, {0});
    text->Fire(4242);
    EXPECT_EQ(probe->Stamps(), (std::vector<int>{4242}));
}

// ---------------------------------------------------------------------------
// Key Down and Key Up

// Key Down takes the keys of the window while its input 0 is true as of
// the last trigger: switched off it stops at once, switched on it fires
// again; unlinked it never takes any.
TEST_F(KeyboardTest, KeyDownTakesKeysOnlyWhileEnabled)
{
    auto* keyDown = Place<CInstKeyListener>(kKeyDownId);
    ASSERT_NE(keyDown, nullptr);
    keyDown->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    m_driver->Key(KeycodeOf('A'));
    EXPECT_EQ(keyDown->m_keyCode, 0) << "unlinked";

    ValueSource* enable = Feed(keyDown, 0, pf::conn::Boolean, 0, true);
    enable->Fire(BuilderEngine()->NextCallId());
    TriggerProbe* outputs = Probe(keyDown, {0, 1, 2});
    m_driver->Key(KeycodeOf('A'));
    EXPECT_EQ(keyDown->R2L_GetInt(0, 0), 0x41);
    EXPECT_EQ(keyDown->R2L_GetInt(0, 1), 1);
    EXPECT_EQ(keyDown->R2L_GetInt(0, 2), 0x1E) << "the scan code of A";
    EXPECT_EQ(Pins(*outputs), (std::vector<short>{0, 1, 2}));

    enable->m_bool = false;
    enable->Fire(BuilderEngine()->NextCallId());
    m_driver->Key(KeycodeOf('B'));
    EXPECT_EQ(keyDown->R2L_GetInt(0, 0), 0x41);
    EXPECT_EQ(outputs->m_triggers.size(), 3u);

    enable->m_bool = true;
    enable->Fire(BuilderEngine()->NextCallId());
    m_driver->Key(KeycodeOf('B'));
    EXPECT_EQ(keyDown->R2L_GetInt(0, 0), 0x42);
    EXPECT_EQ(outputs->m_triggers.size(), 6u);
}

// A held key reaches Key Down once per repeated key message, each time with
// its repeat count and flags (bit 14: the key was down before), the three
// outputs of one message with one stamp; Key Up hears only the release.
TEST_F(KeyboardTest, AHeldKeyRepeatsThroughKeyDownAndKeyUpHearsItsRelease)
{
    auto* keyDown = Place<CInstKeyListener>(kKeyDownId);
    auto* keyUp = Place<CInstKeyListener>(kKeyUpId);
    for (CInstKeyListener* listener : {keyDown, keyUp})
        Feed(listener, 0, pf::conn::Boolean, 0, true)->Fire(BuilderEngine()->NextCallId());
    TriggerProbe* downs = Probe(keyDown, {0, 1, 2});
    TriggerProbe* ups = Probe(keyUp, {0, 1, 2});

    std::vector<int> flags;
    for (int i = 0; i < 3; ++i) {
        m_driver->KeyDown(KeycodeOf('Q'));
        flags.push_back(keyDown->R2L_GetInt(0, 2));
        EXPECT_EQ(keyDown->R2L_GetInt(0, 1), 1);
    }
    EXPECT_EQ(flags, (std::vector<int>{0x10, 0x4010, 0x4010}));
    ASSERT_EQ(downs->m_triggers.size(), 9u);
    for (size_t i = 0; i < 9; i += 3) {
        EXPECT_EQ(downs->m_triggers[i].stamp, downs->m_triggers[i + 1].stamp);
        EXPECT_EQ(downs->m_triggers[i].stamp, downs->m_triggers[i + 2].stamp);
    }
    EXPECT_NE(downs->m_triggers[0].stamp, downs->m_triggers[3].stamp);
    EXPECT_TRUE(ups->m_triggers.empty());

    m_driver->KeyUp(KeycodeOf('Q'));
    EXPECT_EQ(ups->m_triggers.size(), 3u);
    EXPECT_EQ(keyUp->R2L_GetInt(0, 0), 'Q');
    EXPECT_EQ(keyUp->R2L_GetInt(0, 2), 0xC010);
    EXPECT_EQ(downs->m_triggers.size(), 9u);

    // Deleted, a listener is off the engine's lists.
    Delete(keyDown);
    Delete(keyUp);
    EXPECT_TRUE(BuilderEngine()->GetKeyDownInsts().empty());
    EXPECT_TRUE(BuilderEngine()->GetKeyUpInsts().empty());
    m_driver->Key(KeycodeOf('Q'));
}

// Outside an engine a Key Down takes no trigger and fires nothing.
TEST_F(KeyboardTest, OutsideAnEngineKeyDownFiresNothing)
{
    std::unique_ptr<CInstBase> made(CreateInst(nullptr, nullptr, kKeyDownId, 0, 0));
    auto* keyDown = dynamic_cast<CInstKeyListener*>(made.get());
    ASSERT_NE(keyDown, nullptr);
    keyDown->L2R_TriggerId(1, 0);
    keyDown->OnKey('A', 1, 0x1E);
    EXPECT_EQ(keyDown->R2L_GetInt(0, 0), 'A');
    EXPECT_EQ(keyDown->m_enabled, 0);
}

// ---------------------------------------------------------------------------
// Show Cursor

class ShowCursorTest : public KeyboardTest {
protected:
    struct Rig {
        CInstShowCursor* show;
        ValueSource* visible;
        ValueSource* hold;
    };
    Rig Add()
    {
        auto* show = Place<CInstShowCursor>(kShowCursorId);
        ValueSource* visible = Feed(show, 0, pf::conn::Boolean, 0, true);
        ValueSource* hold = Feed(show, 1, pf::conn::Boolean);
        return {show, visible, hold};
    }
    void Shown(Rig& rig, bool visible)
    {
        rig.visible->m_bool = visible;
        rig.visible->Fire(BuilderEngine()->NextCallId());
    }
};

// Two Show Cursors hiding one after the other hide the cursor once, and
// one show brings it back; a Show Cursor made while the cursor is hidden
// changes nothing of that.
TEST_F(ShowCursorTest, TwoHidesAndOneShowLeaveTheCursorVisible)
{
    Rig a = Add();
    Rig b = Add();
    Shown(a, false);
    EXPECT_EQ(CursorCount(), -1);
    EXPECT_EQ(pf::ui::CurrentCursorName(), "none");
    Shown(b, false);
    EXPECT_EQ(CursorCount(), -1);
    Place<CInstShowCursor>(kShowCursorId);
    EXPECT_FALSE(CInstShowCursor::IsCursorShown());
    Shown(b, true);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_TRUE(CInstShowCursor::IsCursorShown());
    Shown(a, true);
    EXPECT_EQ(CursorCount(), 0) << "shown already";

    // A trigger on input 1 alone does nothing; unlinked, input 0 shows and
    // never hides.
    Shown(a, false);
    a.hold->Fire(BuilderEngine()->NextCallId());
    EXPECT_EQ(CursorCount(), -1);
    auto* unlinked = Place<CInstShowCursor>(kShowCursorId);
    unlinked->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(CursorCount(), 0);
    unlinked->L2R_TriggerId(BuilderEngine()->NextCallId(), 0);
    EXPECT_EQ(CursorCount(), 0) << "unlinked, it never hides";
}

// Hidden with hold, the cursor comes back where it was hidden, wherever the
// pointer went meanwhile.
TEST_F(ShowCursorTest, AHeldCursorComesBackAtTheHidePoint)
{
    Rig rig = Add();
    rig.hold->m_bool = true;
    m_driver->Move(CPoint(300, 200));
    Shown(rig, false);
    m_driver->Move(CPoint(900, 700));
    EXPECT_EQ(CursorPoint(), CPoint(900, 700));
    Shown(rig, true);
    EXPECT_EQ(CursorPoint(), CPoint(300, 200));
    EXPECT_EQ(CursorCount(), 0);

    rig.hold->m_bool = false;
    Shown(rig, false);
    m_driver->Move(CPoint(900, 700));
    Shown(rig, true);
    EXPECT_EQ(CursorPoint(), CPoint(900, 700)) << "not held";
}

// The Show Cursor whose hide holds deleted: the cursor shows again; one
// that hid nothing deleted changes nothing.
TEST_F(ShowCursorTest, TheHiderDeletedWhileHidingShowsTheCursor)
{
    Rig a = Add();
    Rig b = Add();
    Shown(a, false);
    Shown(b, false);
    Delete(b.show);
    EXPECT_EQ(CursorCount(), -1);
    Delete(a.show);
    EXPECT_EQ(CursorCount(), 0);
    EXPECT_TRUE(CInstShowCursor::IsCursorShown());
}

// A trigger on another thread waits for the GUI thread, where the cursor
// is; a component deleted before then is not touched.
using ShowCursorThreads = ShowCursorTest;

TEST_F(ShowCursorThreads, ATriggerOnAnotherThreadActsOnTheGuiThread)
{
    Rig kept = Add();
    Rig deleted = Add();
    kept.visible->m_bool = false;
    deleted.visible->m_bool = false;
    {
        pf::GraphMutexReleaseScope release;
        std::thread worker([&] {
            std::lock_guard<pf::RankedRecursiveMutex> graph(pf::GraphMutex());
            deleted.show->L2R_TriggerId(1, 0);
            kept.show->L2R_TriggerId(2, 0);
        });
        worker.join();
    }
    EXPECT_EQ(CursorCount(), 0);
    Delete(deleted.show);
    m_driver->Pump();
    EXPECT_EQ(CursorCount(), -1);
    EXPECT_FALSE(CInstShowCursor::IsCursorShown());
    Shown(kept, true);
    EXPECT_EQ(CursorCount(), 0);
}

} // namespace
} // namespace gui_test
