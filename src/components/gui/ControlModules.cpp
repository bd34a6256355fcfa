#include "components/gui/ControlModules.h"

#include <cstdint>
#include <memory>

#include "components/data/values/ScalarValues.h"
#include "components/data/values/StringValue.h"
#include "components/gui/ModuleGui.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/symbol/ConnectorTypes.h"
#include "core/symbol/SymbolLibrary.h"

namespace {

// The component type ids the control modules hold.
enum ControlPart : short {
    kModule = 1,
    kStringIn = 2,
    kStringOut = 4,
    kFloatValue = 11,
    kFilledRoundRect = 53,
    kMouseArea = 65,
    kColourIn = 80,
    kColourOut = 81,
    kTriggerBlocker = 67,
    kStringValue = 88,
    kMouseLDown = 89,
    kIntIn = 91,
    kIntOut = 92,
    kBooleanSelect = 94,
    kDrawText = 96,
    kTriggerIn = 112,
    kTriggerOut = 113,
    kModuleIn = 138,
    kModuleOut = 139,
    kGuiObject = 146,
    kColourDialog = 171,
    kEditControl = 193,
    kPopupList = 194,
    kFilledRectangle = 218,
    kBooleanNot = 256,
    kWirelessIn = 402,
};

// One panel item: 18 x 2.5 grid squares; the control sits below the
// caption.
constexpr const char* kItemArea = "0,0,18,2.5";
constexpr float kItemWidth = 18.0f;
constexpr float kItemHeight = 2.5f;
// The box around it: a border square on the left and top, three on the
// right, one below.
constexpr int kItemBoxWidth = 22;
constexpr int kItemBoxHeight = 5;
constexpr float kControlRow = 2.5f;

constexpr const char* kCaptionArea = "0.5,0,17.5,2.5";
constexpr const char* kCaptionFont = "Arial,1.2";
constexpr const char* kLeftCentred = "0,0,1";
constexpr const char* kCentred = "0,1,1";
constexpr const char* kFieldArea = "0.5,0.25,17,2";
constexpr const char* kBoxArea = "0.5,0.25,2,2";
constexpr const char* kSwatchArea = "0.5,0.25,4,2";

// Builds one control module through the graph API. Components are placed
// in columns by their role: the module's pins, the panel heads, the
// drawing and the controls, the values they read.
class ControlModuleBuilder {
public:
    ControlModuleBuilder(CSynthBase* root, const char* caption)
        : m_root(root), m_module(new CInstCustom(root, nullptr, GetSymbol(kModule), 0, 0))
    {
        m_module->m_caption = caption;
    }

    CInstBase* Add(short typeId, int x, int y)
    {
        CInstBase* inst = CreateInst(m_root, m_module, typeId, BYTE(x), BYTE(y));
        if (!inst) {
            m_complete = false;
            return nullptr;
        }
        m_module->AddContentInst(inst);
        return inst;
    }
    // A String value holding a drawing text (area, colour, font, format).
    CInstBase* Text(const char* text, int x, int y)
    {
        auto* value = dynamic_cast<CInstString*>(Add(kStringValue, x, y));
        if (value)
            value->SetValue(text);
        return value;
    }
    CInstBase* Number(float number, int x, int y)
    {
        auto* value = dynamic_cast<CInstFloat*>(Add(kFloatValue, x, y));
        if (value)
            value->SetValue(number);
        return value;
    }
    void Link(CInstBase* from, int output, CInstBase* to, int input)
    {
        if (!from || !to || !m_module->CreateLink(from, to, output, input))
            m_complete = false;
    }

    // A wireless input "Properties" heading a GUI Object of one panel item
    // at (0, y) of the properties panel; answers the GUI Object.
    CInstBase* PanelItem(float y, int row)
    {
        CInstBase* wireless = Add(kWirelessIn, 10, row);
        if (wireless) {
            wireless->m_caption = "Properties";
            wireless->SetOutType(0, pf::conn::View);
        }
        auto* item = dynamic_cast<CInstGuiObject*>(Add(kGuiObject, 20, row));
        if (item) {
            item->m_y = y;
            // Mouse records reach the control only inside the view, which
            // is the item's whole area.
            item->SetBoxSize(kItemBoxWidth, kItemBoxHeight);
            item->SetViewRect(1.0f, 1.0f, kItemWidth, kItemHeight, true);
        }
        Link(wireless, 0, item, 0);
        Link(Text(kItemArea, 8, row + 4), 0, item, 1);
        return item;
    }
    // The owner's caption (module input 1) drawn into a view, aligned as
    // the format says.
    CInstBase* Caption(CInstBase* view, CInstBase* caption, const char* area, const char* format, int row)
    {
        CInstBase* text = Add(kDrawText, 40, row);
        Link(view, 0, text, 0);
        Link(Text(area, 28, row + 2), 0, text, 1);
        Link(Text("WHITE", 28, row + 6), 0, text, 2);
        Link(caption, 0, text, 3);
        Link(Text(kCaptionFont, 28, row + 10), 0, text, 4);
        Link(Text(format, 28, row + 14), 0, text, 5);
        return text;
    }
    // A left press inside an area of the view: the Mouse LDown's trigger
    // output (2).
    CInstBase* Click(CInstBase* view, const char* area, int row)
    {
        CInstBase* mouse = Add(kMouseArea, 40, row);
        Link(view, 0, mouse, 0);
        Link(Text(area, 28, row + 2), 0, mouse, 1);
        CInstBase* press = Add(kMouseLDown, 50, row);
        Link(mouse, 0, press, 0);
        return press;
    }

    // Null when a part could not be made or linked.
    CInstCustom* Finish()
    {
        m_module->ArrangeConnectors();
        if (m_complete)
            return m_module;
        delete m_module;
        return nullptr;
    }

private:
    CSynthBase* m_root;
    CInstCustom* m_module;
    bool m_complete = true;
};

// The module pins every control module has: its value (input 0), the
// owner's caption (1), an empty text (2) and the new value (output 0).
struct ControlPins {
    CInstBase* value;
    CInstBase* caption;
    CInstBase* result;
};

ControlPins AddPins(ControlModuleBuilder& build, short valueIn, short valueOut)
{
    ControlPins pins{build.Add(valueIn, 2, 2), build.Add(kStringIn, 2, 6), build.Add(valueOut, 90, 2)};
    build.Add(kStringIn, 2, 10);
    return pins;
}

// ---------------------------------------------------------------------------
// 184: the caption over an edit box holding the value as text; every change
// of the text is the new value.
CInstCustom* BuildEditControl(CSynthBase* root)
{
    ControlModuleBuilder build(root, "EditControl");
    const ControlPins pins = AddPins(build, kStringIn, kStringOut);
    build.Caption(build.PanelItem(0.0f, 2), pins.caption, kCaptionArea, kLeftCentred, 2);
    CInstBase* field = build.PanelItem(kControlRow, 30);
    CInstBase* back = build.Add(kFilledRectangle, 40, 30);
    build.Link(field, 0, back, 0);
    build.Link(build.Text(kFieldArea, 28, 32), 0, back, 1);
    build.Link(build.Text("WHITE", 28, 36), 0, back, 2);
    CInstBase* edit = build.Add(kEditControl, 60, 30);
    build.Link(back, 0, edit, 0);
    build.Link(build.Text(kFieldArea, 50, 32), 0, edit, 1);
    build.Link(build.Text("Arial", 50, 36), 0, edit, 2);
    build.Link(build.Text("BLACK", 50, 40), 0, edit, 3);
    build.Link(build.Text("WHITE", 50, 44), 0, edit, 4);
    build.Link(pins.value, 0, edit, 5);
    build.Link(edit, 1, pins.result, 0);
    return build.Finish();
}

// 185: the caption over a swatch of the colour; a press on the swatch opens
// the colour dialog at that colour, whose choice (output 0, triggered on OK)
// is the new value.
CInstCustom* BuildColourControl(CSynthBase* root)
{
    ControlModuleBuilder build(root, "ColourControl");
    const ControlPins pins = AddPins(build, kColourIn, kColourOut);
    build.Caption(build.PanelItem(0.0f, 2), pins.caption, kCaptionArea, kLeftCentred, 2);
    CInstBase* field = build.PanelItem(kControlRow, 30);
    CInstBase* swatch = build.Add(kFilledRoundRect, 40, 30);
    build.Link(field, 0, swatch, 0);
    build.Link(build.Text(kSwatchArea, 28, 32), 0, swatch, 1);
    build.Link(pins.value, 0, swatch, 2);
    build.Link(build.Number(0.5f, 28, 36), 0, swatch, 3);
    CInstBase* press = build.Click(field, kSwatchArea, 50);
    CInstBase* dialog = build.Add(kColourDialog, 70, 30);
    build.Link(press, 2, dialog, 0);
    build.Link(pins.value, 0, dialog, 2);
    build.Link(dialog, 0, pins.result, 0);
    return build.Finish();
}

// 186: one button face with the caption on it; a press is the trigger.
CInstCustom* BuildPushButton(CSynthBase* root)
{
    ControlModuleBuilder build(root, "PushButton");
    const ControlPins pins = AddPins(build, kTriggerIn, kTriggerOut);
    CInstBase* item = build.PanelItem(0.0f, 2);
    CInstBase* face = build.Add(kFilledRoundRect, 40, 30);
    build.Link(item, 0, face, 0);
    build.Link(build.Text(kFieldArea, 28, 32), 0, face, 1);
    build.Link(build.Text("(255:96:96:96)", 28, 36), 0, face, 2);
    build.Link(build.Number(0.5f, 28, 40), 0, face, 3);
    build.Caption(face, pins.caption, kFieldArea, kCentred, 2);
    CInstBase* press = build.Click(item, kFieldArea, 50);
    build.Link(press, 2, pins.result, 0);
    return build.Finish();
}

// 187: the caption over a 2 x 2 box with a tick while the value is true; a
// press is the new value, its opposite (the press's own trigger output
// reads false, so the result reads the opposite alone).
CInstCustom* BuildCheckBox(CSynthBase* root)
{
    ControlModuleBuilder build(root, "CheckBox");
    const ControlPins pins = AddPins(build, kModuleIn, kModuleOut);
    // The generic pins set to Boolean, so that the value travels as one.
    if (pins.value && pins.result) {
        pins.value->SetOutType(0, pf::conn::Boolean);
        pins.result->SetInType(0, pf::conn::Boolean);
    }
    build.Caption(build.PanelItem(0.0f, 2), pins.caption, kCaptionArea, kLeftCentred, 2);
    CInstBase* field = build.PanelItem(kControlRow, 30);
    CInstBase* box = build.Add(kFilledRectangle, 40, 30);
    build.Link(field, 0, box, 0);
    build.Link(build.Text(kBoxArea, 28, 32), 0, box, 1);
    build.Link(build.Text("WHITE", 28, 36), 0, box, 2);
    CInstBase* tick = build.Add(kBooleanSelect, 60, 40);
    build.Link(build.Text("", 50, 40), 0, tick, 0);
    build.Link(build.Text("\xE2\x9C\x93", 50, 44), 0, tick, 1); // U+2713 CHECK MARK
    build.Link(pins.value, 0, tick, 2);
    CInstBase* mark = build.Add(kDrawText, 70, 30);
    build.Link(box, 0, mark, 0);
    build.Link(build.Text(kBoxArea, 62, 32), 0, mark, 1);
    build.Link(build.Text("BLACK", 62, 36), 0, mark, 2);
    build.Link(tick, 0, mark, 3);
    build.Link(build.Text("Arial,1.6", 62, 48), 0, mark, 4);
    build.Link(build.Text(kCentred, 62, 52), 0, mark, 5);
    CInstBase* press = build.Click(field, kBoxArea, 60);
    // The value's own refreshes stop before the result: only the press
    // tells the owner of a change.
    CInstBase* opposite = build.Add(kBooleanNot, 70, 10);
    build.Link(pins.value, 0, opposite, 0);
    CInstBase* quiet = build.Add(kTriggerBlocker, 80, 10);
    build.Link(opposite, 0, quiet, 0);
    build.Link(quiet, 0, pins.result, 0);
    build.Link(press, 2, pins.result, 0);
    return build.Finish();
}

// 188: the caption over a popup list of the options (module input 3) set to
// the owner's index; the index chosen is the new value.
CInstCustom* BuildDropList(CSynthBase* root)
{
    ControlModuleBuilder build(root, "Drop List");
    const ControlPins pins = AddPins(build, kIntIn, kIntOut);
    CInstBase* options = build.Add(kStringIn, 2, 14);
    build.Caption(build.PanelItem(0.0f, 2), pins.caption, kCaptionArea, kLeftCentred, 2);
    CInstBase* field = build.PanelItem(kControlRow, 30);
    CInstBase* list = build.Add(kPopupList, 60, 30);
    build.Link(field, 0, list, 0);
    build.Link(build.Text(kFieldArea, 50, 32), 0, list, 1);
    build.Link(build.Text("Arial", 50, 36), 0, list, 2);
    build.Link(build.Text("BLACK", 50, 40), 0, list, 3);
    build.Link(build.Text("WHITE", 50, 44), 0, list, 4);
    build.Link(options, 0, list, 5);
    build.Link(pins.value, 0, list, 7);
    build.Link(list, 2, pins.result, 0);
    return build.Finish();
}

} // namespace

namespace pf {

CInstCustom* BuildControlModule(int resourceId, CSynthBase* root)
{
    switch (resourceId) {
    case 184:
        return BuildEditControl(root);
    case 185:
        return BuildColourControl(root);
    case 186:
        return BuildPushButton(root);
    case 187:
        return BuildCheckBox(root);
    case 188:
        return BuildDropList(root);
    default:
        return nullptr;
    }
}

std::vector<BYTE> ControlModuleResource(int resourceId)
{
    std::unique_ptr<CInstCustom> module(BuildControlModule(resourceId, nullptr));
    std::vector<BYTE> record;
    if (!module || !WriteModuleRecord(*module, record))
        return {};
    std::vector<BYTE> bytes;
    const uint32_t length = uint32_t(record.size());
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(BYTE(length >> shift));
    bytes.push_back(BYTE(kSchematicFormatVersion & 0xFF));
    bytes.push_back(BYTE(kSchematicFormatVersion >> 8));
    bytes.insert(bytes.end(), record.begin(), record.end());
    return bytes;
}

} // namespace pf
