#pragma once
// The fixture kit of the schematic format tests: a little-endian byte
// builder, version-aware builders of module records, contents, component
// entries and link records, helpers that load a module from bytes and save
// one to bytes, stand-in components for ids that belong to other folders,
// and the fixture that installs them with the core's own components.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ModuleTestSupport.h"
#include "core/format/ModuleRecords.h"
#include "core/graph/FormatVersions.h"
#include "core/graph/Link.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"
#include "core/module/ModuleIO.h"
#include "core/module/Schematic.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/MessageBox.h"

namespace pf_test {

// ---------------------------------------------------------------------------
// Little-endian bytes.
class Bytes {
public:
    Bytes() = default;
    Bytes(std::initializer_list<int> bytes) { Raw(bytes); }

    Bytes& U8(int v) { return Put(uint8_t(v)); }
    Bytes& U16(int v) { return Put(uint16_t(v)); }
    Bytes& I16(int v) { return Put(int16_t(v)); }
    Bytes& I32(int32_t v) { return Put(v); }
    Bytes& U32(uint32_t v) { return Put(v); }
    Bytes& F32(float v) { return Put(v); }
    Bytes& Raw(std::initializer_list<int> bytes)
    {
        for (int b : bytes)
            m_data.push_back(uint8_t(b));
        return *this;
    }
    Bytes& Append(const Bytes& other)
    {
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return *this;
    }
    // The archive's 8-bit string: a one-byte length below 255, else 0xFF and
    // a u16 below 0xFFFE, else 0xFF, u16 0xFFFF and a u32.
    Bytes& Str(const std::string& text)
    {
        Length(text.size());
        m_data.insert(m_data.end(), text.begin(), text.end());
        return *this;
    }
    // The wide form: 0xFF, u16 0xFFFE, then the length in UTF-16 units as
    // above and the UTF-16LE text.
    Bytes& WideStr(const std::u16string& text)
    {
        U8(0xFF).U16(0xFFFE);
        Length(text.size());
        for (char16_t unit : text)
            U16(unit);
        return *this;
    }

    const std::vector<BYTE>& Data() const { return m_data; }
    size_t Size() const { return m_data.size(); }

private:
    template <class T>
    Bytes& Put(T v)
    {
        uint8_t raw[sizeof v];
        std::memcpy(raw, &v, sizeof v);
        m_data.insert(m_data.end(), raw, raw + sizeof v);
        return *this;
    }
    void Length(size_t n)
    {
        if (n < 0xFF) {
            U8(int(n));
        } else if (n < 0xFFFE) {
            U8(0xFF).U16(int(n));
        } else {
            U8(0xFF).U16(0xFFFF).U32(uint32_t(n));
        }
    }

    std::vector<BYTE> m_data;
};

// ---------------------------------------------------------------------------
// A link record; `points` are x, y pairs.
struct LinkSpec {
    LinkSpec(int start, int output, int end, int input,
             std::vector<std::pair<int, int>> points = {}, int orderOnOutput = 0,
             int orderOnInput = 0)
        : start(start), output(output), end(end), input(input), points(std::move(points)),
          orderOnOutput(orderOnOutput), orderOnInput(orderOnInput)
    {
    }

    int start;
    int output;
    int end;
    int input;
    std::vector<std::pair<int, int>> points;
    int orderOnOutput;
    int orderOnInput;
};

class ModuleRecord;

// A content of one format version: entries in order, then links. A version-1
// content also needs the module revision of its module.
class Content {
public:
    explicit Content(WORD version, int moduleRevision = pf::kSchematicFormatVersion)
        : m_version(version), m_revision(moduleRevision)
    {
    }

    // A component entry: type id, grid position, caption, own data.
    Content& Component(short typeId, int x, int y, const std::string& caption = "",
                       const Bytes& ownData = Bytes())
    {
        Bytes entry;
        entry.I16(typeId).U8(x).U8(y).Str(caption).Append(ownData);
        m_entries.push_back(entry);
        return *this;
    }
    Content& Empty()
    {
        m_entries.push_back(Bytes().I16(-1));
        return *this;
    }
    // A module entry: type id 1, then the module record from its field 2.
    Content& Module(const ModuleRecord& module);
    Content& Link(const LinkSpec& link)
    {
        m_links.push_back(link);
        return *this;
    }
    Content& Link(int start, int output, int end, int input)
    {
        return Link(LinkSpec(start, output, end, input));
    }
    // The entry count as stored (a byte), unless set otherwise.
    Content& SetStoredCount(int count)
    {
        m_storedCount = count;
        return *this;
    }
    Content& SetStoredLinkCount(int count)
    {
        m_storedLinkCount = count;
        return *this;
    }

    Bytes Build() const
    {
        Bytes out;
        out.U8(m_storedCount >= 0 ? m_storedCount : int(m_entries.size()));
        for (const Bytes& entry : m_entries)
            out.Append(entry);
        const int links = m_storedLinkCount != kUnset ? m_storedLinkCount : int(m_links.size());
        if (m_version < pf::fmt::kWideLinkCount)
            out.U8(links);
        else
            out.I16(links);
        for (const LinkSpec& link : m_links)
            LinkRecord(out, link);
        return out;
    }

private:
    static constexpr int kUnset = -100000;

    void LinkRecord(Bytes& out, const LinkSpec& link) const
    {
        if (m_version <= pf::fmt::kRevisionOnly && m_revision < pf::fmt::kRevisionWithBendPoints) {
            out.U16(0);
        } else {
            out.U8(int(link.points.size()));
            for (const auto& [x, y] : link.points)
                out.U8(x).U8(y);
        }
        out.I16(link.start).U8(link.output).I16(link.end).U8(link.input);
        if (m_version >= pf::fmt::kLinkOrder)
            out.U8(link.orderOnOutput).U8(link.orderOnInput);
    }

    WORD m_version;
    int m_revision;
    std::vector<Bytes> m_entries;
    std::vector<LinkSpec> m_links;
    int m_storedCount = -1;
    int m_storedLinkCount = kUnset;
};

// A module record of one format version. The fields a version does not have
// are left out; those set to "absent" are left out in every version.
class ModuleRecord {
public:
    explicit ModuleRecord(WORD version, const std::string& caption = "")
        : m_version(version), m_caption(caption), m_content(version)
    {
    }

    WORD Version() const { return m_version; }
    ModuleRecord& Revision(int revision)
    {
        m_revision = revision;
        m_content = Content(m_version, revision);
        return *this;
    }
    ModuleRecord& View(float zoom, float x, float y)
    {
        m_zoom = zoom;
        m_originX = x;
        m_originY = y;
        return *this;
    }
    ModuleRecord& Grid(int x, int y)
    {
        m_gridX = x;
        m_gridY = y;
        return *this;
    }
    ModuleRecord& WithContent(const Content& content)
    {
        m_content = content;
        return *this;
    }
    ModuleRecord& Size(int32_t width, int32_t height)
    {
        m_width = width;
        m_height = height;
        return *this;
    }
    ModuleRecord& SharedId(int id)
    {
        m_sharedId = id;
        return *this;
    }
    // Versions 12 to 54: the flags, and the rectangle unless bits 0 to 3 are
    // all set.
    ModuleRecord& PanelRect(int flags, float x = 0, float y = 0, float w = 0, float h = 0)
    {
        m_rectFlags = flags;
        m_rect = {x, y, w, h};
        return *this;
    }
    ModuleRecord& PanelMode(int mode)
    {
        m_panelMode = mode;
        return *this;
    }
    ModuleRecord& FrontPanelBlock(const Bytes& block)
    {
        m_frontPanel = block;
        return *this;
    }
    ModuleRecord& PropertiesBlock(const Bytes& block)
    {
        m_properties = block;
        return *this;
    }
    ModuleRecord& Flags(int flags)
    {
        m_flags = flags;
        return *this;
    }
    // Versions 69 on, written when the panel mode shows a properties panel
    // (1 or 3; 0, 0 unless set).
    ModuleRecord& PanelShift(int x, int y)
    {
        m_shift = {x, y};
        return *this;
    }

    // The record from its field 2 on (what follows the type id).
    Bytes Body() const
    {
        using namespace pf::fmt;
        Bytes out;
        if (m_version == kRevisionOnly)
            out.U16(m_revision);
        else
            out.F32(m_zoom).F32(m_originX).F32(m_originY);
        out.Str(m_caption).U8(m_gridX).U8(m_gridY).Append(m_content.Build());
        out.I32(m_width).I32(m_height);
        if (m_version >= kSharedFlag) {
            out.U8(m_sharedId ? 1 : 0);
            if (m_sharedId)
                out.U16(m_sharedId);
        }
        if (m_version >= kPanelRectFirst && m_version < kPanelRectEnd) {
            out.U8(m_rectFlags);
            if ((m_rectFlags & 0x0F) != 0x0F)
                out.F32(m_rect[0]).F32(m_rect[1]).F32(m_rect[2]).F32(m_rect[3]);
        }
        if (m_version >= kPanelMode)
            out.U8(m_panelMode);
        if (m_version >= kFrontPanelGraph) {
            out.U8(m_frontPanel ? 1 : 0);
            if (m_frontPanel)
                out.Append(*m_frontPanel);
        }
        if (m_version >= kPropertiesGraph) {
            out.U8(m_properties ? 1 : 0);
            if (m_properties)
                out.Append(*m_properties);
        }
        if (m_version >= kModuleFlags)
            out.U8(m_flags);
        if (m_version >= kPanelShift && (m_panelMode == 1 || m_panelMode == 3))
            out.U8(m_shift.first).U8(m_shift.second);
        return out;
    }
    // The whole record, type id 1 first.
    Bytes Build() const { return Bytes().U16(1).Append(Body()); }

private:
    WORD m_version;
    std::string m_caption;
    int m_revision = pf::kSchematicFormatVersion;
    float m_zoom = 8.0f;
    float m_originX = 0.0f;
    float m_originY = 0.0f;
    int m_gridX = 0;
    int m_gridY = 0;
    Content m_content;
    int32_t m_width = 6;
    int32_t m_height = 3;
    int m_sharedId = 0;
    int m_rectFlags = 0x0F;
    std::vector<float> m_rect = {0, 0, 0, 0};
    int m_panelMode = 0;
    std::optional<Bytes> m_frontPanel;
    std::optional<Bytes> m_properties;
    int m_flags = 0;
    std::pair<int, int> m_shift = {0, 0};
};

inline Content& Content::Module(const ModuleRecord& module)
{
    m_entries.push_back(Bytes().I16(1).Append(module.Body()));
    return *this;
}

// ---------------------------------------------------------------------------
// Stand-in components for ids of other folders.

enum FormatStubId : short {
    kDataStubId = 7, // a Float input and output; own data depends on the version
};

// Own data: an i32 always, an f32 from version 91 (2.5 before), a string.
class DataStub : public StubInst {
public:
    using StubInst::StubInst;
    static constexpr WORD kWidthVersion = 91;

    void LoadData(CArchive& archive, WORD fileVersion) override
    {
        m_loadedVersion = fileVersion;
        archive >> m_value;
        if (fileVersion >= kWidthVersion)
            archive >> m_width;
        archive >> m_text;
    }
    void SaveData(CArchive& archive) override { archive << m_value << m_width << m_text; }

    int32_t m_value = 0;
    float m_width = 2.5f;
    CString m_text;
    int m_loadedVersion = -1;
};

// The XMIDI In: one per engine. It registers with its root when made with
// one, and stores an i32 and a string.
class XMidiInStub : public StubInst {
public:
    XMidiInStub(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x, BYTE y)
        : StubInst(root, parent, symbol, x, y), m_pRoot(root)
    {
        if (m_pRoot && !m_pRoot->m_pXMidiIn)
            m_pRoot->m_pXMidiIn = this;
    }
    ~XMidiInStub() override
    {
        if (m_pRoot && m_pRoot->m_pXMidiIn == this)
            m_pRoot->m_pXMidiIn = nullptr;
    }
    CString GetTypeName() override { return "XMIDI In"; }
    void LoadData(CArchive& archive, WORD) override { archive >> m_channel >> m_device; }
    void SaveData(CArchive& archive) override { archive << m_channel << m_device; }

    CSynthBase* m_pRoot;
    int32_t m_channel = 0;
    CString m_device;
};

// A Module GUI (16) or Module Properties GUI (400) that registers with the
// module it is made in, as the GUI components do: it joins the module's GUI
// list; a front-panel GUI becomes the shown panel and the recorded front
// panel, a properties GUI only when no panel is shown.
class RegisteringPanel : public PanelStub {
public:
    RegisteringPanel(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE x,
                     BYTE y)
        : PanelStub(root, parent, symbol, x, y)
    {
        auto* module = dynamic_cast<CInstCustom*>(parent);
        if (!module)
            return;
        module->m_guiList.push_back(this);
        if (IsPropertiesGui() && module->m_pShownPanel)
            return;
        module->m_pShownPanel = this;
        if (!IsPropertiesGui())
            module->m_pFrontPanel = this;
    }
    ~RegisteringPanel() override
    {
        auto* module = dynamic_cast<CInstCustom*>(GetParent());
        if (!module)
            return;
        pf::RemoveFirst(module->m_guiList, static_cast<CInstBase*>(this));
        if (module->m_pShownPanel == this)
            module->m_pShownPanel = nullptr;
        if (module->m_pFrontPanel == this)
            module->m_pFrontPanel = nullptr;
    }
    // The panel's own data: its box size; as the GUI of a generated
    // sub-graph, one byte, recorded with the version it was read with.
    void LoadData(CArchive& archive, WORD fileVersion) override
    {
        if (IsSubGraphGui()) {
            m_blockValue = archive.ReadByte();
            SubGraphReads().push_back({GetParent(), IsPropertiesGui(), fileVersion, m_blockValue});
            return;
        }
        int32_t width = 0, height = 0;
        archive >> width >> height;
        m_width = width;
        m_height = height;
    }
    void SaveData(CArchive& archive) override
    {
        if (IsSubGraphGui())
            archive << BYTE(m_blockValue);
        else
            archive << int32_t(m_width) << int32_t(m_height);
    }

    // A sub-graph block as the stand-in GUI read it.
    struct BlockRead {
        const CInstModuleBase* module;
        bool properties;
        WORD version;
        int value;
    };
    // Every block read since the fixture's test began.
    static std::vector<BlockRead>& SubGraphReads()
    {
        static std::vector<BlockRead> reads;
        return reads;
    }

private:
    bool IsSubGraphGui()
    {
        auto* module = dynamic_cast<CInstCustom*>(GetParent());
        return module && (module->IsFrontPanelGraphGui(this) || module->IsPropertiesGraphGui(this));
    }

    int m_blockValue = 0;
};

template <class T>
CInstBase* CreateFormatStub(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                            BYTE x, BYTE y)
{
    return new T(root, parent, symbol, x, y);
}

inline const pf::ComponentRow kFormatStubs[] = {
    {kXMidiInId, "XMidiInStub", &CreateFormatStub<XMidiInStub>},
    {kDataStubId, "DataStub", &CreateFormatStub<DataStub>},
    {kModuleGuiId, "RegisteringPanel", &CreateFormatStub<RegisteringPanel>},
    {kPropertiesGuiId, "RegisteringPanel", &CreateFormatStub<RegisteringPanel>},
};

inline void BuildFormatTestSymbols(CSymbolLibrary& library)
{
    BuildModuleTestSymbols(library);
    std::unique_ptr<CSymbol> data = library.NewSymbol(kDataStubId);
    data->SetTitle("Data");
    data->SetExtent(0, 0, 6, 4);
    data->AddInput(pf::conn::Float, 0, 1, "");
    data->AddOutput(pf::conn::Float, 5, 1, "");
    library.StoreSymbol(std::move(data));
    // The wireless ends of the generated sub-graphs.
    StorePinnedSymbol(library, 401, "Link", {pf::conn::Template}, {}, 3);
    StorePinnedSymbol(library, 402, "Link", {}, {pf::conn::Template}, 3);
}

// ---------------------------------------------------------------------------
// The fixture: the test symbols, the core's rows and the stand-ins, an
// engine with its root module.
class FormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        pf::SymbolRangeBuilders builders;
        builders.ids1To140 = &BuildFormatTestSymbols;
        s_world = std::make_unique<CoreWorld>(builders);
        pf::RegisterComponents(kFormatStubs);
    }
    static void TearDownTestSuite()
    {
        for (const pf::ComponentRow& row : kFormatStubs)
            pf::UnregisterComponent(row.typeId);
        s_world.reset();
    }

    void SetUp() override
    {
        pf::MessageService::Instance().ClearRecord();
        pf::MessageService::Instance().SetEchoToStderr(false);
        RegisteringPanel::SubGraphReads().clear();
    }
    void TearDown() override { pf::MessageService::Instance().SetEchoToStderr(true); }

    static std::vector<std::string> Messages()
    {
        return pf::MessageService::Instance().Recorded();
    }

    // A new module in the engine's root module read from the record (type id
    // first) with the version; null when the read failed (the module is then
    // gone).
    CInstCustom* Load(const std::vector<BYTE>& bytes, WORD version)
    {
        auto module = std::make_unique<CInstCustom>(&m_synth, m_synth.m_pRootModule, GetSymbol(1),
                                                    0, 0);
        if (!pf::ReadModuleRecord(*module, bytes.data(), bytes.size(), version))
            return nullptr;
        CInstCustom* loaded = module.release();
        m_synth.m_pRootModule->GetContent()->AddInst(loaded);
        return loaded;
    }
    CInstCustom* Load(const ModuleRecord& record) { return Load(record.Build().Data(), record.Version()); }

    // The module's record in the current layout; empty when refused.
    static std::vector<BYTE> Save(CInstCustom* module)
    {
        std::vector<BYTE> bytes;
        pf::WriteModuleRecord(*module, bytes);
        return bytes;
    }

    static std::unique_ptr<CoreWorld> s_world;
    ModuleSynth m_synth;
};

inline std::unique_ptr<CoreWorld> FormatTest::s_world;

// The text of bytes as hex pairs, for failure messages.
inline std::string Hex(const std::vector<BYTE>& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

} // namespace pf_test
