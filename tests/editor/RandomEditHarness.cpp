/*
 * Plays a random editing session from a seed and checks that undo and redo bring the root module
 * back byte for byte. A fixture is built in a real window, one of its modules is chosen, and step
 * makers turn random choices into undo actions that the window executes. The root is saved around
 * each step; the recorded steps are then undone back to the first and redone to the last, compared
 * and checked each time. One generator feeds the choices, so an added or dropped draw changes what
 * a seed does. The first failure ends the run and is reported with the steps so far.
 */
#include "editor/RandomEditHarness.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "components/gui/ModuleGui.h"
#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/Schematic.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/wireless/Wireless.h"
#include "editor/operations/SchematicModifier.h"
#include "editor/window/SchematicWnd.h"
#include "editor/references/SubPanelRef.h"
#include "editor/undo/UndoInstActions.h"
#include "editor/undo/UndoLinkActions.h"
#include "editor/undo/UndoPanelActions.h"
#include "editor/undo/UndoValueActions.h"
#include "settings/AppSettings.h"
#include "engine/Synth.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"
#include "platform/mfc/Numbers.h"

namespace editor_test {

namespace {

// These type ids go to CreateInst unchecked, and BuildFixture casts by them, so each must name the
// kind of component its cast expects.
constexpr short kModuleId = 1;
constexpr short kFloatId = 11;
constexpr short kIntId = 29;
constexpr short kStringId = 88;
constexpr short kModuleGuiId = 16;
constexpr short kGenericModuleInputId = 138;
constexpr short kWirelessOutputId = 401;
constexpr short kWirelessInputId = 402;
// Any value but 0 would do, as CheckCopies passes over modules whose shared id is 0.
constexpr WORD kSharedId = 9;
// The value boxes the fixture and the create step place.
constexpr short kValueTypes[] = {kFloatId, kIntId, kStringId};
// Grid squares kept free at the canvas edges, so moves stay on it.
constexpr int kMargin = 4;
// Start value for the search of the smallest x and y in MoveSelection.
constexpr int kFar = 180;

// Only the content is saved, not the module around it, so copies standing at different places can
// still compare equal.
std::vector<BYTE> ContentBytes(CInstCustom& module)
{
    CMemFile file(1024);
    {
        // The archive buffers up to 4096 bytes, so it must be closed before the file's data and
        // length are read.
        CArchive archive(&file, CArchive::store, 4096);
        module.GetContent()->Save(archive);
        archive.Close();
    }
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// The first edit item is taken to be a CString without a check, so call this for value boxes only,
// as SetValueText does. With no items or a null one the text is empty.
CString TextOf(CInstBase* inst)
{
    const CPtrArray items = inst->GetEditItems();
    return items.empty() || !items[0] ? CString() : *static_cast<const CString*>(items[0]);
}

// Index and type read the same from run to run, which a pointer would not. The index is the one
// held at the moment of the call and may change with later steps.
std::string NameOf(CInstBase* inst)
{
    return pf::FormatC("#%d(type %d)", int(inst->m_indexInParent), int(CInstRef(inst).GetTypeId()));
}

// The modifier numbers the inputs first: output 1 of a component with 2 inputs is number 3.
int OutputNumber(const CLink* link)
{
    return CInstRef(link->GetStart()->GetOwner()).GetInputCount() + link->GetStart()->m_index;
}

std::vector<CInstCustom*> ModulesUnder(CInstCustom* module)
{
    // The list grows while it is walked, level by level with the given module first. The walk goes
    // by index because push_back can move the elements.
    std::vector<CInstCustom*> modules{module};
    for (size_t i = 0; i < modules.size(); ++i)
        for (CInstBase* inst : modules[i]->GetContent()->GetInsts())
            if (CInstRef(inst).IsModule())
                if (auto* inner = dynamic_cast<CInstCustom*>(inst))
                    modules.push_back(inner);
    return modules;
}

// The bytes from 16 before `offset` to 32 after it, in hex.
std::string HexAround(const std::vector<BYTE>& bytes, size_t offset)
{
    std::string text;
    // Cut off at 0 so that the unsigned offset cannot wrap: offset 5 starts at 0, offset 40 at 24.
    // The byte at the offset stands in brackets; if the bytes end before it, no bracket is
    // printed.
    const size_t from = offset < 16 ? 0 : offset - 16;
    for (size_t i = from; i < bytes.size() && i < offset + 32; ++i)
        text += pf::FormatC(i == offset ? "[%02x]" : "%02x ", unsigned(bytes[i]));
    return text;
}

} // namespace

// ===========================================================================
// The run
// ===========================================================================

RandomEditHarness::RandomEditHarness(CWnd& parent, uint32_t seed) : m_seed(seed), m_random(seed), m_parent(parent)
{ }

RandomEditHarness::~RandomEditHarness()
{
    // The window is attached to the engine, so it goes first. After a full run both are gone
    // already; this matters when RunSteps returns early.
    m_window.reset();
    m_engine.reset();
}

std::string RandomEditHarness::Run()
{
    // Closing a selected module's properties panel whenever the selection
    // clears (an undo that takes components out clears it) is a change no
    // action records, as a click elsewhere makes it: the sequences run
    // without it, so that every undo can be compared byte for byte.
    CAppSettings& settings = GetAppSettings();
    // The settings belong to the whole application, so the old value is put back once the steps
    // are done.
    const bool autoClose = settings.m_bAutoCloseProperties;
    settings.m_bAutoCloseProperties = false;
    std::string report = RunSteps();
    settings.m_bAutoCloseProperties = autoClose;
    return report;
}

std::string RandomEditHarness::RunSteps()
{
    // The engine has to exist before the window is attached to it, and it outlives the window at
    // the end.
    m_engine = std::make_unique<CSynth>();
    m_window = std::make_unique<CSchematicWnd>();
    m_window->AttachSynth(m_engine.get());
    if (!m_window->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), &m_parent, 1))
        return "the window was not made";
    // With a zoom of 10 one grid square is 10 units wide, which CreateByType counts on when it
    // multiplies by 10.
    m_window->GetModifier().SetZoom(10.0f);
    BuildFixture();
    ChooseEditedModule();
    // Checked before the first step, so that a broken fixture is not put down to an edit.
    CheckInvariants("fixture");

    // before, after, recorded and groupOf get one entry per step, also for a step with nothing to
    // do, so one index fits all four.
    std::vector<std::vector<BYTE>> before, after;
    std::vector<bool> recorded;
    // Per step, the step whose undo group it is in: itself, or for an
    // action that continues the one before it (a link end dropped back on
    // its own input), the recorded step it continues; -1 when nothing was
    // recorded. A group is undone and redone as one.
    std::vector<int> groupOf;
    int lastRecorded = -1;
    const int count = Between(20, 40);
    for (int i = 0; i < count && m_failure.empty(); ++i) {
        const StepKind& kind = StepKinds()[size_t(Pick(int(StepKinds().size())))];
        // Taken before the maker runs, because a maker can change the root itself: CreateByType
        // places its component before there is an action.
        before.push_back(RootBytes());
        std::string what;
        std::unique_ptr<CUndoAction> action = kind.make(*this, what);
        m_steps.push_back(pf::FormatC("%d %s", i, kind.name) + (what.empty() ? "" : " " + what)
            + (action ? "" : " (nothing to do)"));
        // The length is read just before the action runs, so a longer history afterwards means
        // that it was recorded, and history[done] is its entry.
        const size_t done = m_window->GetUndoHistory().GetDone().size();
        if (action)
            m_window->ExecuteAction(std::move(action));
        const auto& history = m_window->GetUndoHistory().GetDone();
        recorded.push_back(history.size() != done);
        // The test of recorded comes first, since without a new entry history[done] would be past
        // the end.
        const bool continues = recorded.back() && history[done]->IsGrouped() && lastRecorded >= 0;
        // If step 3 is recorded, 4 is not and 5 is grouped, the entries are 3, -1, 3. A grouped
        // step 6 would get 3 as well, because it copies the entry of step 5 and not its number.
        groupOf.push_back(!recorded.back() ? -1 : continues ? groupOf[size_t(lastRecorded)] : i);
        lastRecorded = recorded.back() ? i : lastRecorded;
        after.push_back(RootBytes());
        // Nothing in the history could take such a change back, so a step that was not recorded
        // must leave the root as it was.
        if (!recorded.back())
            Compare(before.back(), "an edit not recorded changed the root", size_t(i));
        CheckInvariants("after the step");
    }
    for (size_t i = before.size(); i-- > 0 && m_failure.empty();) {
        if (!recorded[i])
            continue;
        // UndoGroup takes back the whole group, so the walk jumps to its first step. Coming to
        // step 5 of group 3, it compares with before[3] and goes on at step 2.
        i = size_t(groupOf[i]);
        m_window->UndoGroup();
        Compare(before[i], "undo", i);
        CheckInvariants("after its undo");
    }
    for (size_t i = 0; i < before.size() && m_failure.empty(); ++i) {
        if (!recorded[i])
            continue;
        // Finds the last recorded step of the group that starts at i. Steps not recorded are
        // passed over, and the first recorded step of another group ends the search. With the
        // entries 3, -1, 3 it stops at 5, so the redo is compared with after[5].
        size_t last = i;
        for (size_t k = i + 1; k < before.size() && (!recorded[k] || groupOf[k] == int(i)); ++k)
            last = recorded[k] ? k : last;
        m_window->RedoGroup();
        Compare(after[last], "redo", last);
        CheckInvariants("after its redo");
        // The rest of the group has been redone with its first step, so the walk goes on behind
        // it.
        i = last;
    }
    // The window goes with actions both done and undone.
    m_window->UndoGroup();
    m_window->UndoGroup();
    m_window.reset();
    m_engine.reset();
    // An empty string means that the run passed.
    return m_failure.empty() ? std::string() : Report();
}

std::string RandomEditHarness::Report() const
{
    std::ostringstream text;
    // The seed comes first, as it is what repeats the run.
    text << "seed " << m_seed << ": " << m_failure << "\nsteps:\n";
    for (const std::string& step : m_steps)
        text << "  " << step << "\n";
    return text.str();
}

// ===========================================================================
// The fixture
// ===========================================================================

CInstBase* RandomEditHarness::Place(CInstCustom* module, short typeId, int x, int y)
{
    // The coordinates are cut to a byte, so they must lie in 0..255. A component that could not be
    // made is not added, and the caller gets the null.
    CInstBase* inst = CreateInst(m_engine.get(), module, typeId, BYTE(x), BYTE(y));
    if (inst)
        module->AddContentInst(inst);
    return inst;
}

// Value boxes on a grid of places, the first few chained by links.
void RandomEditHarness::FillValues(CInstCustom* module, int count)
{
    // Places run six to a row: i = 7 stands at x = 10 + 14 = 24, y = 10 + 6 = 16. Boxes that were
    // not made are left out, so the links below join boxes that exist.
    std::vector<CInstBase*> made;
    for (int i = 0; i < count; ++i) {
        const short type = kValueTypes[Pick(3)];
        if (CInstBase* inst = Place(module, type, 10 + 14 * (i % 6), 10 + 6 * (i / 6)))
            made.push_back(inst);
    }
    // The boxes are taken in pairs, 0 with 1 and 2 with 3. A pair is linked only if both have the
    // same type, and an odd last box stays alone.
    for (size_t i = 1; i < made.size(); i += 2) {
        CInstBase* from = made[i - 1];
        CInstBase* to = made[i];
        if (CInstRef(from).GetTypeId() == CInstRef(to).GetTypeId())
            module->CreateLink(from, to, 0, 0);
    }
}

void RandomEditHarness::BuildFixture()
{
    CInstCustom* root = m_engine->GetRootInstCustom();
    FillValues(root, Between(4, 14));
    // ChooseEditedModule draws from this list by index, so the order of adding decides which
    // module a seed edits.
    m_places.push_back(root);

    // A module without wireless: a generic module input, values, a panel.
    auto* plain = static_cast<CInstCustom*>(Place(root, kModuleId, 100, 10));
    // SetConnectorType looks for this type of component; none of the types that CreateByType
    // places is one.
    Place(plain, kGenericModuleInputId, 2, 4);
    FillValues(plain, Between(2, 8));
    if (auto* panel = dynamic_cast<CInstGuiObject*>(Place(plain, kModuleGuiId, 60, 40))) {
        panel->SetBoxSize(20, 10);
        panel->SetViewRect(1, 1, 8, 4, true);
    }
    // Called after the generic input has been placed inside, since it is the content that gives
    // the module its connector.
    plain->ArrangeConnectors();
    m_places.push_back(plain);

    // A module with a View wireless output, two child panels and a
    // synchronised pair.
    auto* wireless = static_cast<CInstCustom*>(Place(root, kModuleId, 100, 30));
    auto* output = dynamic_cast<CInstWirelessOutput*>(Place(wireless, kWirelessOutputId, 4, 4));
    CInstRef(output).SetLabelText("panel");
    // The output and both inputs get the same type and the same label before Relink is called.
    output->SetInType(0, pf::conn::View);
    for (int i = 0; i < 2; ++i) {
        auto* child = static_cast<CInstCustom*>(Place(wireless, kModuleId, 30, 4 + 10 * i));
        auto* input = dynamic_cast<CInstWirelessInput*>(Place(child, kWirelessInputId, 4, 4));
        CInstRef(input).SetLabelText("panel");
        input->GetOutput(0)->SetType(pf::conn::View);
    }
    // Waits until both child inputs stand there with label and type. WirelessOrder needs an output
    // with at least two partners, hence the two children.
    output->Relink();
    for (int i = 0; i < 2; ++i) {
        auto* copy = static_cast<CInstCustom*>(Place(wireless, kModuleId, 60, 4 + 10 * i));
        // Both copies get the same id and the same two linked Floats at the same places, so their
        // saved contents start out equal.
        copy->SetSharedId(kSharedId);
        CInstBase* a = Place(copy, kFloatId, 10, 10);
        CInstBase* b = Place(copy, kFloatId, 30, 10);
        copy->CreateLink(a, b, 0, 0);
        if (i == 0)
            m_places.push_back(copy);
    }
    FillValues(wireless, Between(1, 5));
    m_places.push_back(wireless);
}

// The module the seed edits in: the root, either module or the first of
// the synchronised pair.
void RandomEditHarness::ChooseEditedModule()
{
    // m_places has four entries after BuildFixture, so the index drawn is 0 to 3.
    CInstCustom* chosen = m_places[size_t(Pick(int(m_places.size())))];
    if (chosen != m_engine->GetRootInstCustom())
        m_window->GetModifier().ShowInside(CInstRef(chosen));
    // This makes the first line of the step list, ahead of the line for step 0.
    m_steps.push_back("editing in module " + NameOf(chosen));
}

// ===========================================================================
// Choices
// ===========================================================================

int RandomEditHarness::Pick(int count)
{
    // Gives 0 to count - 1. For a count of 0 or less it gives 0 without drawing, so callers must
    // test for an empty list before they use the index.
    return count > 0 ? int(m_random() % uint32_t(count)) : 0;
}

int RandomEditHarness::Between(int low, int high)
{
    // Both ends are included: Between(-2, 2) adds Pick(5), 0 to 4, to -2.
    return low + Pick(high - low + 1);
}

CInstCustom* RandomEditHarness::Shown() const
{
    // Null when the shown component is not a CInstCustom; the two list functions below then give
    // an empty list.
    return dynamic_cast<CInstCustom*>(m_window->GetModifier().GetShownModule().m_pInst);
}

std::vector<CInstBase*> RandomEditHarness::ShownInsts() const
{
    // The list is handed out by value, so a step can change the module without upsetting a loop
    // over it.
    CInstCustom* shown = Shown();
    return shown ? shown->GetContent()->GetInsts() : std::vector<CInstBase*>();
}

CInstBase* RandomEditHarness::AnyShownInst()
{
    // Null means that there is nothing to choose from, and trying again would not help.
    const std::vector<CInstBase*> insts = ShownInsts();
    return insts.empty() ? nullptr : insts[size_t(Pick(int(insts.size())))];
}

std::vector<CLink*> RandomEditHarness::ShownLinks() const
{
    CInstCustom* shown = Shown();
    return shown ? shown->GetContent()->GetLinks() : std::vector<CLink*>();
}

// ===========================================================================
// Checks
// ===========================================================================

std::vector<BYTE> RandomEditHarness::RootBytes() const
{
    // SaveBin writes the root itself with its content, so a change in a module at any depth that
    // reaches the file shows up in the comparison.
    CMemFile file(1024);
    {
        CArchive archive(&file, CArchive::store, 4096);
        m_engine->GetRootInstCustom()->SaveBin(archive);
        // Closing writes out what the archive still buffers; the bytes are read only after that.
        archive.Close();
    }
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

void RandomEditHarness::Fail(const std::string& what)
{
    // The first failure is kept, since those after it are often just its results.
    if (m_failure.empty())
        m_failure = what;
}

void RandomEditHarness::Compare(const std::vector<BYTE>& expected, const char* when, size_t step)
{
    const std::vector<BYTE> now = RootBytes();
    if (now == expected)
        return;
    // The form with four iterators also stops at the end of the shorter side. If 100 bytes match
    // the first 100 of 104, the offset is 100 and only the longer side shows a bracketed byte.
    const auto differ = std::mismatch(now.begin(), now.end(), expected.begin(), expected.end());
    const size_t offset = size_t(differ.first - now.begin());
    Fail(pf::FormatC("%s of step %zu: root bytes differ at offset %zu (%zu bytes, %zu expected)", when, step,
             offset, now.size(), expected.size())
        + "\n  bytes there:    " + HexAround(now, offset) + "\n  expected there: " + HexAround(expected, offset));
}

void RandomEditHarness::CheckInvariants(const char* when)
{
    // An earlier failure keeps its own text and gets no second note of when it happened.
    if (!m_failure.empty())
        return;
    // The text is empty here, so a longer one at the end means that one of the checks below
    // failed.
    const size_t before = m_failure.size();
    CInstCustom* shown = Shown();
    // An undo or a redo can take modules out of the tree, and the window must not be left showing
    // one of them.
    bool shownFound = false;
    for (CInstCustom* module : ModulesUnder(m_engine->GetRootInstCustom())) {
        shownFound = shownFound || module == shown;
        CheckModule(module);
    }
    if (!shownFound)
        Fail("the shown module is not in the tree");
    CheckCopies();
    // The number added is the length of the step list, which opens with the line about the edited
    // module: it reads 1 for the fixture and 2 after step 0.
    if (m_failure.size() != before)
        m_failure += std::string(" (") + when + " " + std::to_string(m_steps.size()) + ")";
}

void RandomEditHarness::CheckModule(CInstCustom* module)
{
    const std::vector<CInstBase*>& insts = module->GetContent()->GetInsts();
    for (size_t i = 0; i < insts.size(); ++i) {
        // A null entry is caught here, before the branch below reads its index.
        if (!insts[i] || insts[i]->GetParent() != module)
            Fail(pf::FormatC("a detached component at %zu of %s", i, NameOf(module).c_str()));
        else if (insts[i]->m_indexInParent != short(i))
            Fail(pf::FormatC("%s stands at %zu", NameOf(insts[i]).c_str(), i));
    }
    for (CLink* link : module->GetContent()->GetLinks()) {
        // A link must be known at both ends. With a null end the loop does not run, its flag stays
        // false, and the link is reported as missing there.
        const COutConnector* start = link->GetStart();
        const CInConnector* end = link->GetEnd();
        bool inStart = false, inEnd = false;
        for (int k = 0; start && k < start->GetLinkCount(); ++k)
            inStart = inStart || start->GetLink(k) == link;
        for (int k = 0; end && k < end->GetLinkCount(); ++k)
            inEnd = inEnd || end->GetLink(k) == link;
        // One connector is named per link: the start if the link is missing there, even when the
        // end lacks it too.
        if (!inStart || !inEnd)
            Fail(pf::FormatC("a link of %s is missing from its %s connector", NameOf(module).c_str(),
                inStart ? "end" : "start"));
    }
}

void RandomEditHarness::CheckCopies()
{
    // The content of the first copy found for an id is kept, and each later copy is compared with
    // that one.
    std::map<WORD, std::vector<BYTE>> contents;
    for (CInstCustom* module : ModulesUnder(m_engine->GetRootInstCustom())) {
        if (module->GetSharedId() == 0)
            continue;
        const std::vector<BYTE> bytes = ContentBytes(*module);
        // For an id already in the map, emplace leaves the stored bytes alone and says so in
        // second, so known.first is still the first copy.
        const auto known = contents.emplace(module->GetSharedId(), bytes);
        if (!known.second && known.first->second != bytes)
            Fail(pf::FormatC("the synchronised copies of id %u differ", unsigned(module->GetSharedId())));
    }
}

// ===========================================================================
// The steps
// ===========================================================================

const std::vector<RandomEditHarness::StepKind>& RandomEditHarness::StepKinds()
{
    using H = RandomEditHarness;
    // A maker returns the action to run, or null when there is nothing to do, and describes its
    // choice in what. The kinds are drawn with equal chances by their place here, so adding,
    // removing or moving a row changes the run of each seed.
    static const std::vector<StepKind> kinds = {
        {"create", &H::CreateByType},
        {"move selection", &H::MoveSelection},
        {"resize", &H::Resize},
        {"add link", &H::AddLink},
        {"delete link", &H::DeleteLink},
        {"remove link end", &H::RemoveLinkEnd},
        {"move link end", &H::MoveLinkEnd},
        {"reorder link", &H::ReorderLink},
        {"bend points", &H::BendPoints},
        {"rename", &H::Rename},
        {"value text", &H::SetValueText},
        {"connector type", &H::SetConnectorType},
        {"delete selection", &H::DeleteSelection},
        {"make module", &H::MakeModule},
        {"toggle panel", &H::TogglePanel},
        {"move panel items", &H::MovePanelItems},
        {"wireless order", &H::WirelessOrder},
    };
    return kinds;
}

std::unique_ptr<CUndoAction> RandomEditHarness::CreateByType(std::string& what)
{
    CSchematicModifier& modifier = m_window->GetModifier();
    // Squares 4 to 120 across and 4 to 80 down, given in window units at the zoom of 10 set in
    // RunSteps.
    const int x = 10 * Between(kMargin, 120);
    const int y = 10 * Between(kMargin, 80);
    const short type = kValueTypes[Pick(3)];
    // The component is made right here, and the action below is handed one that already exists.
    const CInstRef made = modifier.CreateInstAt(modifier.GetShownModule(), x, y, type);
    what = pf::FormatC("type %d at (%d, %d)", int(type), x, y);
    if (made.IsEmpty())
        return nullptr;
    return std::make_unique<CUndoAddInsts>(&modifier, std::vector<CInstRef>{made});
}

// A random part of the shown module's components becomes the selection.
std::unique_ptr<CUndoAction> RandomEditHarness::MoveSelection(std::string& what)
{
    std::vector<CInstRef> chosen;
    int left = kFar, top = kFar;
    for (CInstBase* inst : ShownInsts())
        if (Pick(3) == 0) {
            chosen.emplace_back(inst);
            left = std::min(left, int(inst->m_gridX));
            top = std::min(top, int(inst->m_gridY));
        }
    if (chosen.empty())
        return nullptr;
    CSchematicModifier& modifier = m_window->GetModifier();
    // The action is given no list of components; it works on the selection, so this must come
    // before it is made.
    modifier.SetSelection(chosen);
    // Whole squares that keep everything on the canvas.
    const int dx = std::max(Between(-6, 6), kMargin - left);
    // The second value is the least move that leaves the topmost component at square 4. With top =
    // 6 that is -2, so a draw of -5 becomes -2; with top = 2 the move is at least 2 downwards. The
    // step in x works the same way with left.
    const int dy = std::max(Between(-6, 6), kMargin - top);
    what = pf::FormatC("%zu components by (%d, %d) squares", chosen.size(), dx, dy);
    const float zoom = modifier.GetZoom();
    return std::make_unique<CUndoMoveInsts>(&modifier, float(dx) * zoom, float(dy) * zoom);
}

std::unique_ptr<CUndoAction> RandomEditHarness::Resize(std::string& what)
{
    std::vector<CInstRef> resizable;
    for (CInstBase* inst : ShownInsts())
        if (CInstRef(inst).IsResizable())
            resizable.emplace_back(inst);
    if (resizable.empty())
        return nullptr;
    const CInstRef target = resizable[size_t(Pick(int(resizable.size())))];
    CSchematicModifier& modifier = m_window->GetModifier();
    // The action gets two rectangles and no component, so its target has to be the selection.
    modifier.SetSelection({target});
    const Gdiplus::Rect old = target.GetGridRect();
    // The size can shrink as well as grow: the width changes by -2 to 4 squares, the height by -1
    // to 3.
    const Gdiplus::Rect grown(old.X, old.Y, old.Width + Between(-2, 4), old.Height + Between(-1, 3));
    what = pf::FormatC("%s to %d x %d", NameOf(target.m_pInst).c_str(), grown.Width, grown.Height);
    return std::make_unique<CUndoResizeInst>(&modifier, old, grown);
}

std::unique_ptr<CUndoAction> RandomEditHarness::AddLink(std::string& what)
{
    CSchematicModifier& modifier = m_window->GetModifier();
    // The number of tries is limited because a module may hold no pair that fits, and the search
    // would not end.
    for (int attempt = 0; attempt < 20; ++attempt) {
        CInstBase* from = AnyShownInst();
        CInstBase* to = AnyShownInst();
        if (!from || !to)
            return nullptr;
        const CInstRef start(from), end(to);
        if (start.GetOutputCount() == 0 || end.GetInputCount() == 0)
            continue;
        // An output's number starts after the inputs, while the input below is counted from 0.
        const int number = start.GetInputCount() + Pick(start.GetOutputCount());
        const int input = Pick(end.GetInputCount());
        // As a drag offers it: types that fit, and no second link between
        // the same two connectors.
        if (!modifier.CanLink(start, number, end, input) || end.FindInputLinkFrom(input, start, number) >= 0)
            continue;
        what = pf::FormatC("%s:%d to %s:%d", NameOf(from).c_str(), number, NameOf(to).c_str(), input);
        return std::make_unique<CUndoAddLink>(&modifier, start, number, end, input, false);
    }
    return nullptr;
}

std::unique_ptr<CUndoAction> RandomEditHarness::DeleteLink(std::string& what)
{
    const std::vector<CLink*> links = ShownLinks();
    if (links.empty())
        return nullptr;
    const CLink* link = links[size_t(Pick(int(links.size())))];
    CInstBase* from = link->GetStart()->GetOwner();
    CInstBase* to = link->GetEnd()->GetOwner();
    what = pf::FormatC("%s to %s:%d", NameOf(from).c_str(), NameOf(to).c_str(), int(link->GetEnd()->m_index));
    // The action names the link by its two components and connector numbers and is not given the
    // link itself.
    return std::make_unique<CUndoDeleteLink>(
        &m_window->GetModifier(), CInstRef(from), OutputNumber(link), CInstRef(to), link->GetEnd()->m_index);
}

std::unique_ptr<CUndoAction> RandomEditHarness::RemoveLinkEnd(std::string& what)
{
    const std::vector<CLink*> links = ShownLinks();
    if (links.empty())
        return nullptr;
    // The link drawn only serves to find an input that has one, so an input with several links
    // comes up more often.
    const CInConnector* end = links[size_t(Pick(int(links.size())))]->GetEnd();
    what = pf::FormatC("%s:%d", NameOf(end->GetOwner()).c_str(), int(end->m_index));
    return std::make_unique<CUndoRemoveInputLink>(&m_window->GetModifier(), CInstRef(end->GetOwner()), end->m_index);
}

// The last link of an input moves to an input that takes it.
std::unique_ptr<CUndoAction> RandomEditHarness::MoveLinkEnd(std::string& what)
{
    const std::vector<CLink*> links = ShownLinks();
    if (links.empty())
        return nullptr;
    const CInConnector* from = links[size_t(Pick(int(links.size())))]->GetEnd();
    // The link drawn gives the input, and the one that moves is the last in that input's list. The
    // list cannot be empty, as the drawn link ends there.
    const CLink* last = from->GetLink(from->GetLinkCount() - 1);
    CSchematicModifier& modifier = m_window->GetModifier();
    for (int attempt = 0; attempt < 20; ++attempt) {
        CInstBase* to = AnyShownInst();
        const CInstRef end(to);
        if (!to || end.GetInputCount() == 0)
            continue;
        const int input = Pick(end.GetInputCount());
        // The input the link is on already would be no move.
        if (to == from->GetOwner() && input == from->m_index)
            continue;
        const CInstRef source(last->GetStart()->GetOwner());
        // The start stays where it is, so the new input is judged against the link's own output,
        // and it must not have a link from there yet.
        if (!modifier.CanLink(source, OutputNumber(last), end, input)
            || end.FindInputLinkFrom(input, source, OutputNumber(last)) >= 0)
            continue;
        what = pf::FormatC(
            "%s:%d to %s:%d", NameOf(from->GetOwner()).c_str(), int(from->m_index), NameOf(to).c_str(), input);
        return std::make_unique<CUndoMoveLinkEnd>(
            &modifier, CInstRef(from->GetOwner()), from->m_index, end, input);
    }
    return nullptr;
}

std::unique_ptr<CUndoAction> RandomEditHarness::ReorderLink(std::string& what)
{
    for (CLink* link : ShownLinks()) {
        const CInConnector* end = link->GetEnd();
        // A single link has no order to change. An input with several links is met once for each
        // of them, so its chance to be taken grows with their number.
        if (end->GetLinkCount() > 1 && Pick(2) == 0) {
            what = pf::FormatC("%s:%d", NameOf(end->GetOwner()).c_str(), int(end->m_index));
            return std::make_unique<CUndoReorderLink>(
                &m_window->GetModifier(), CInstRef(end->GetOwner()), end->m_index, -1, 0);
        }
    }
    return nullptr;
}

// A point added, one moved, or all of them taken away.
std::unique_ptr<CUndoAction> RandomEditHarness::BendPoints(std::string& what)
{
    const std::vector<CLink*> links = ShownLinks();
    if (links.empty())
        return nullptr;
    CLink* link = links[size_t(Pick(int(links.size())))];
    const float zoom = m_window->GetModifier().GetZoom();
    std::vector<Gdiplus::PointF> old;
    // The link keeps its points in grid squares, while the action takes them at the current zoom:
    // square 6 becomes 60.
    if (const CLinkPoints* points = link->GetPoints())
        for (int i = 0; i < points->GetCount(); ++i)
            old.emplace_back(float(points->GetX(i)) * zoom, float(points->GetY(i)) * zoom);
    std::vector<Gdiplus::PointF> changed = old;
    const Gdiplus::PointF point(float(Between(kMargin, 150)) * zoom, float(Between(kMargin, 90)) * zoom);
    // With no points there is nothing to move or clear, so adding is the one choice left. No
    // number is drawn in that case.
    const int how = old.empty() ? 0 : Pick(3);
    if (how == 0)
        changed.push_back(point);
    else if (how == 1)
        changed[size_t(Pick(int(changed.size())))] = point;
    else
        changed.clear();
    what = pf::FormatC("%s, %zu points to %zu", how == 0 ? "add" : how == 1 ? "move" : "straighten", old.size(),
        changed.size());
    // Both lists are complete, the one before and the one after, so neither direction has to work
    // out which point changed.
    return std::make_unique<CUndoLinkPoints>(&m_window->GetModifier(), link, old, changed);
}

std::unique_ptr<CUndoAction> RandomEditHarness::Rename(std::string& what)
{
    // "panel" is also the label that the fixture gives its wireless output and inputs, so a rename
    // can meet a label in use.
    static const char* const kNames[] = {"a", "b", "panel", "gain 2", ""};
    CInstBase* inst = AnyShownInst();
    if (!inst)
        return nullptr;
    const char* name = kNames[Pick(5)];
    what = pf::FormatC("%s to \"%s\"", NameOf(inst).c_str(), name);
    return std::make_unique<CUndoSetName>(&m_window->GetModifier(), CInstRef(inst), name);
}

std::unique_ptr<CUndoAction> RandomEditHarness::SetValueText(std::string& what)
{
    // The texts go to any kind of value box, so a Float or an Int can be given "text" as well.
    static const char* const kTexts[] = {"0", "1.5", "-2", "7", "text"};
    std::vector<CInstBase*> boxes;
    for (CInstBase* inst : ShownInsts())
        if (CInstRef(inst).IsValueBox())
            boxes.push_back(inst);
    if (boxes.empty())
        return nullptr;
    CInstBase* box = boxes[size_t(Pick(int(boxes.size())))];
    const CString old = TextOf(box);
    const char* text = kTexts[Pick(5)];
    what = pf::FormatC("%s \"%s\" to \"%s\"", NameOf(box).c_str(), old.std().c_str(), text);
    // Setting the same text is no edit. The choice is already described, so the step still shows
    // in the report.
    if (old == text)
        return nullptr;
    return std::make_unique<CUndoSetValueText>(&m_window->GetModifier(), CInstRef(box), old, text);
}

std::unique_ptr<CUndoAction> RandomEditHarness::SetConnectorType(std::string& what)
{
    static const int kTypes[] = {pf::conn::Template, pf::conn::Stream, pf::conn::Float, pf::conn::Int,
        pf::conn::String};
    for (CInstBase* inst : ShownInsts()) {
        const CInstRef ref(inst);
        if (ref.GetTypeId() != kGenericModuleInputId)
            continue;
        const int type = kTypes[Pick(5)];
        // The number of inputs is also the number of the first output, the connector whose type is
        // changed.
        const int number = ref.GetInputCount();
        what = pf::FormatC("%s from %d to %d", NameOf(inst).c_str(), ref.GetConnectorType(number), type);
        // The first such input found is used, and the new type may be the one it already has.
        return std::make_unique<CUndoSetConnectorType>(&m_window->GetModifier(), ref, number, type);
    }
    return nullptr;
}

std::unique_ptr<CUndoAction> RandomEditHarness::DeleteSelection(std::string& what)
{
    std::vector<CInstRef> chosen;
    for (CInstBase* inst : ShownInsts())
        if (Pick(5) == 0)
            chosen.emplace_back(inst);
    if (chosen.empty())
        return nullptr;
    what = pf::FormatC("%zu components", chosen.size());
    // The action takes what to delete from the selection, so it has to be set first.
    m_window->GetModifier().SetSelection(chosen);
    return std::make_unique<CUndoDeleteInsts>(&m_window->GetModifier());
}

std::unique_ptr<CUndoAction> RandomEditHarness::MakeModule(std::string& what)
{
    std::vector<CInstRef> chosen;
    for (CInstBase* inst : ShownInsts())
        if (Pick(4) == 0)
            chosen.emplace_back(inst);
    if (chosen.empty())
        return nullptr;
    what = pf::FormatC("of %zu components", chosen.size());
    // As with deleting, the selection tells the action which components go into the new module.
    m_window->GetModifier().SetSelection(chosen);
    return std::make_unique<CUndoMakeModule>(&m_window->GetModifier());
}

// The front panel or the properties of a module of the shown one, the
// module selected as the action panel's toggles find it.
std::unique_ptr<CUndoAction> RandomEditHarness::TogglePanel(std::string& what)
{
    std::vector<CInstRef> modules;
    for (CInstBase* inst : ShownInsts())
        if (CInstRef(inst).IsModule())
            modules.emplace_back(inst);
    if (modules.empty())
        return nullptr;
    const CInstRef module = modules[size_t(Pick(int(modules.size())))];
    CSchematicModifier& modifier = m_window->GetModifier();
    // Set for both kinds of toggle, although the action is given the module as well.
    modifier.SetSelection({module});
    const bool properties = Pick(2) == 1;
    what = pf::FormatC("%s of %s", properties ? "properties" : "front panel", NameOf(module.m_pInst).c_str());
    if (properties)
        return std::make_unique<CUndoToggleProperties>(&modifier, module);
    return std::make_unique<CUndoToggleFrontPanel>(&modifier, module);
}

// The panel of a module of the shown one opened for editing, its GUI
// objects moved by whole squares.
std::unique_ptr<CUndoAction> RandomEditHarness::MovePanelItems(std::string& what)
{
    for (CInstBase* inst : ShownInsts()) {
        auto* module = dynamic_cast<CInstCustom*>(inst);
        if (!module || !CInstRef(inst).IsModule() || Pick(2) == 0)
            continue;
        // The GUI objects are looked for directly in the module, not in modules further down.
        std::vector<CInstBase*> items;
        for (CInstBase* item : module->GetContent()->GetInsts())
            if (dynamic_cast<CInstGuiObject*>(item))
                items.push_back(item);
        if (items.empty())
            continue;
        // The edit panel is attached to the module while the step is still being made, before the
        // action that moves its items.
        m_window->GetEditPanel().Attach(CInstRef(module));
        const float zoom = m_window->GetModifier().GetZoom();
        // Drawn in whole squares and multiplied by the zoom below, so the items stay on the grid.
        const int dx = Between(-2, 2), dy = Between(-2, 2);
        what = pf::FormatC("%zu items of %s by (%d, %d) squares", items.size(), NameOf(module).c_str(), dx, dy);
        return std::make_unique<CUndoMovePanelItems>(
            &m_window->GetModifier(), items, float(dx) * zoom, float(dy) * zoom);
    }
    return nullptr;
}

// One of the four order commands of an edit panel, where it is offered.
std::unique_ptr<CUndoAction> RandomEditHarness::WirelessOrder(std::string& what)
{
    for (CInstBase* inst : ShownInsts()) {
        auto* output = dynamic_cast<CInstWirelessOutput*>(inst);
        // With fewer than two partners there is no order to change.
        if (!output || output->GetPartnerCount() < 2)
            continue;
        CInstWirelessInput* input = output->GetPartners()[size_t(Pick(output->GetPartnerCount()))];
        const CSubPanelRef child(input, output);
        const int command = Pick(4);
        // Command 0 goes to the last place, 1 to the first, 2 one place on and 3 one place back.
        // From order 1, command 2 gives 2 and command 3 gives 0.
        int order = command == 0 ? child.GetLastOrder() : command == 1 ? 0 : child.GetOrder() + (command == 2 ? 1 : -1);
        // The last panel cannot go on and the first cannot go back, so an order worked out past
        // either end is dropped here and never reaches an action.
        if ((command == 2 && child.IsLast()) || (command == 3 && child.IsFirst()))
            return nullptr;
        what = pf::FormatC("%s from %d to %d", NameOf(input).c_str(), int(child.GetOrder()), order);
        return std::make_unique<CUndoWirelessOrder>(&m_window->GetModifier(), CInstRef(input), CInstRef(output), order);
    }
    return nullptr;
}

} // namespace editor_test
