/*
 * Resolves references to modules at call time and keeps one component's connectors in step with
 * the module it refers to. Two of the components answer a pointer pull directly, one with its
 * parent and one by searching a module's content. The third pulls its own input 0 on each draw,
 * remembers the module it got, and copies input types and state items only when that module
 * changes. Loading rebuilds its connectors from stored types alone, so the followed module is
 * found again at the next draw.
 */
#include "core/module/ModulePointer.h"

#include <algorithm>

#include "core/graph/InstModuleBase.h"
#include "core/symbol/ConnectorTypes.h"
#include "platform/mfc/Archive.h"

using namespace pf::conn;

namespace {

// A Ref has at most this many connectors on each side: their indices are
// bytes.
constexpr int32_t kMaxRefConnectors = 255;
constexpr int kOutputPinColumn = 6;

// The sign is tested before the cast to ULONGLONG, where -1 would become a huge count.
int32_t ReadCount(CArchive& archive)
{
    int32_t count = 0;
    archive >> count;
    if (count < 0 || count > kMaxRefConnectors)
        throw CArchiveException(CArchiveException::badSchema, CString());
    archive.CheckCount(ULONGLONG(count), sizeof(int32_t));
    return count;
}

int ReadType(CArchive& archive)
{
    int32_t type = 0;
    archive >> type;
    if (type < 0 || type > pf::kLastConnectorType)
        throw CArchiveException(CArchiveException::badSchema, CString());
    return type;
}

// Both conditions matter: an unlinked connector that took a type from the followed module is not
// free, so trimming stops at it.
bool IsFreeTemplate(const CInConnector* input)
{
    return input->GetLinkCount() == 0 && input->GetType() == Template;
}

bool IsFreeTemplate(const COutConnector* output)
{
    return output->GetLinkCount() == 0 && output->GetType() == Template;
}

} // namespace

// ===========================================================================
// CInstModulePointer
// ===========================================================================

CInstModuleBase* CInstModulePointer::R2L_GetInstCustom(int /*stamp*/, short /*index*/)
{
    return GetParent();
}

// ===========================================================================
// CInstChild
// ===========================================================================

CInstModuleBase* CInstChild::R2L_GetInstCustom(int /*stamp*/, short /*index*/)
{
    CInConnector* moduleInput = GetInput(0);
    // Each pull made here gets its own call id; the caller's stamp is not passed on.
    CInstModuleBase* module = moduleInput ? moduleInput->GetInstCustom(NextCallId()) : nullptr;
    if (!module)
        return nullptr;
    CInConnector* captionInput = GetInput(1);
    const CString caption = captionInput ? captionInput->GetString(NextCallId(), 0) : CString();
    // Content order decides between children with equal captions: the first one wins.
    for (int i = 0; i < module->GetContentSize(); ++i) {
        CInstBase* inst = module->GetContentInst(i);
        if (inst && inst->IsModule() && inst->m_caption == caption)
            return dynamic_cast<CInstModuleBase*>(inst);
    }
    return nullptr;
}

CString CInstChild::GetTypeName()
{
    return "Child";
}

// ===========================================================================
// CInstModuleProxy
// ===========================================================================

CInstModuleProxy::~CInstModuleProxy()
{
    DeleteItems();
}

void CInstModuleProxy::DeleteItems()
{
    // The list is emptied before any item is deleted, so m_items never holds a deleted pointer.
    std::vector<CObject*> items;
    items.swap(m_items);
    for (CObject* item : items)
        delete item;
}

void CInstModuleProxy::RefillItems()
{
    DeleteItems();
    if (m_pFollowed)
        m_pFollowed->SetShowInParent(&m_items);
}

void CInstModuleProxy::AppendInput(int type)
{
    // Taken before the push_back, so it equals the new connector's position. Inputs sit on rows 1,
    // 3, 5 and so on; outputs start at row 3, level with input 1.
    const int index = int(m_inputs.size());
    auto* input = new CInConnector(this, 0, 2 * index + 1);
    input->SetType(type);
    input->m_index = BYTE(index);
    m_inputs.push_back(input);
}

void CInstModuleProxy::AppendOutput(int type)
{
    const int index = int(m_outputs.size());
    auto* output = new COutConnector(this, kOutputPinColumn, 2 * index + 3);
    output->SetType(type);
    output->m_index = BYTE(index);
    m_outputs.push_back(output);
}

void CInstModuleProxy::FollowModule()
{
    CInConnector* pointer = GetInput(0);
    CInstModuleBase* module = pointer ? pointer->GetInstCustom(NextCallId()) : nullptr;
    // Work is done only when the module changes; drawing the same module again costs one pull.
    if (module == m_pFollowed)
        return;
    m_pFollowed = module;
    if (!module) {
        // Input 0 is skipped because it carries the module pointer itself.
        for (size_t i = 1; i < m_inputs.size(); ++i)
            m_inputs[i]->SetType(Template);
        return;
    }
    RefillItems();
    // The cap leaves room for input 0: 255 mirrored inputs give 256 in all, and the last index,
    // 255, still fits the BYTE m_index.
    const int count = std::min(module->GetInputCount(), int(kMaxRefConnectors));
    // Inputs are only added here, never removed, so existing links survive. A module with 3 inputs
    // needs 4 here, its input 0 mirrored by input 1.
    while (int(m_inputs.size()) < count + 1)
        AppendInput(Template);
    for (int j = 0; j < count; ++j)
        m_inputs[size_t(j) + 1]->SetType(module->GetInput(j)->GetType());
}

CObject* CInstModuleProxy::GetItem(int index) const
{
    return pf::ElementOr(m_items, index, static_cast<CObject*>(nullptr));
}

void CInstModuleProxy::Draw(Gdiplus::Graphics* graphics, float zoom, CInstBase* place,
                            const Gdiplus::RectF* clip)
{
    FollowModule();
    if (!m_pFollowed) {
        CInstBase::Draw(graphics, zoom, place, clip);
        return;
    }
    if (!graphics)
        return;
    m_pFollowed->Draw(graphics, zoom, this, clip);
    DrawConnectors(graphics, zoom);
}

void CInstModuleProxy::GetExtent(int& x, int& y, int& width, int& height, float zoom)
{
    // Outputs count one extra because they start one step lower. With 4 inputs and 4 outputs, rows
    // is 5 and the height 10 x zoom.
    const int rows = std::max({int(m_inputs.size()), int(m_outputs.size()) + 1, 3});
    x = int((float(m_gridX) - 1.0f) * zoom);
    y = int(float(m_gridY) * zoom);
    width = int(8.0f * zoom);
    height = int(float(2 * rows) * zoom);
}

void CInstModuleProxy::LoadData(CArchive& archive, WORD /*fileVersion*/)
{
    std::vector<COutConnector*> outputs;
    outputs.swap(m_outputs);
    for (COutConnector* output : outputs)
        delete output;
    // Input 0 stays and is not part of the stored count: a stored 2 gives 3 inputs.
    while (m_inputs.size() > 1) {
        delete m_inputs.back();
        m_inputs.pop_back();
    }
    const int32_t inputCount = ReadCount(archive);
    for (int32_t i = 0; i < inputCount; ++i)
        AppendInput(ReadType(archive));
    const int32_t outputCount = ReadCount(archive);
    for (int32_t i = 0; i < outputCount; ++i)
        AppendOutput(ReadType(archive));
}

void CInstModuleProxy::SaveData(CArchive& archive)
{
    // The empty case is tested first, since 0 - 1 would wrap in size_t.
    const size_t inputs = m_inputs.empty() ? 0 : m_inputs.size() - 1;
    archive << int32_t(inputs);
    for (size_t i = 1; i < m_inputs.size(); ++i)
        archive << int32_t(m_inputs[i]->GetType());
    archive << int32_t(m_outputs.size());
    for (COutConnector* output : m_outputs)
        archive << int32_t(output->GetType());
}

void CInstModuleProxy::OnAfterLoad()
{
    RefillItems();
}

void CInstModuleProxy::OnReload()
{
    if (!m_inputs.empty() && m_inputs.back()->GetLinkCount() > 0 &&
        int(m_inputs.size()) < kMaxRefConnectors + 1)
        AppendInput(Template);
    // Growing comes first, and the new input survives this loop because its neighbour is linked.
    // If inputs 3 and 4 are both free and 2 is linked, 4 goes and 3 stays as the spare.
    while (m_inputs.size() >= 3 && IsFreeTemplate(m_inputs.back()) &&
           IsFreeTemplate(m_inputs[m_inputs.size() - 2])) {
        delete m_inputs.back();
        m_inputs.pop_back();
    }
    if (!m_outputs.empty() && m_outputs.back()->GetLinkCount() > 0 &&
        int(m_outputs.size()) < kMaxRefConnectors)
        AppendOutput(Template);
    while (m_outputs.size() >= 2 && IsFreeTemplate(m_outputs.back()) &&
           IsFreeTemplate(m_outputs[m_outputs.size() - 2])) {
        delete m_outputs.back();
        m_outputs.pop_back();
    }
}

bool CInstModuleProxy::Reserved126()
{
    return true;
}
