// The base bodies of the CInstBase slots that do nothing or answer a neutral
// value, in slot order. A component that does not override such a slot
// takes no part in that family of calls.
#include "core/graph/InstBase.h"

// slots 5 to 18
void CInstBase::DrawExtra(float, float, Gdiplus::Graphics*, float) {}
// A plain constant, so a class that needs another kind must override it. The order of the bodies
// in this source does not fix the slot numbers. Those follow the declarations in the class, so
// moving a body is harmless but reordering the declarations is not.
int CInstBase::GetInstKind() { return 2; }
// The nested conditional tests 0 first, then 1, and sends everything else to 0: code 0 gives 1,
// code 1 gives 2, and 2 or -1 gives 0. A result of 0 therefore means the code was not one of the
// two known ones, not that the code was 0.
int CInstBase::MapKindCode(int code) { return code == 0 ? 1 : code == 1 ? 2 : 0; }
void CInstBase::SetConnectorOwnerIndex(int) {}
void CInstBase::SetConnectorOwnerIndexIn(int) {}
void CInstBase::Reserved14() {}
void CInstBase::Reserved15() {}
bool CInstBase::Reserved16(UINT) { return false; }
void CInstBase::Reserved17(UINT) {}
void CInstBase::RemoveVoiceRef(CSoundProcessBase*) {}

// slots 21 to 50
void CInstBase::OnLButtonDown(CMouseEvent*) {}
bool CInstBase::OnLButtonDblClk(float, float) { return false; }
// Reads nothing from the archive, and SaveData writes nothing, so the two agree. A CArchive is
// sequential: an override that stores bytes needs a matching read of the same size and order, or
// all data after it is read from the wrong position.
void CInstBase::LoadData(CArchive&, WORD) {}
void CInstBase::SaveData(CArchive&) {}
void CInstBase::OnRedrawTimer() {}
void CInstBase::OnAudioBlockInternal(int) {}
void CInstBase::CreateFrontPanelWindow(CWnd*, float, int, int) {}
void CInstBase::DestroyFrontPanelWindow() {}
void CInstBase::Reserved32(int, int, int) {}
// The byte buffer is left exactly as the caller passed it.
void CInstBase::RebuildVoiceLinks(int, BYTE*) {}
// The int& argument is not written, so the caller's variable keeps its earlier value. This fits
// GetVoiceDataSize, which answers 0 for the same components.
void CInstBase::SetVoiceData(int, int&) {}
void CInstBase::OnVoiceLaneStart(int, CSoundProcessBase*, int) {}
void CInstBase::OnVoiceLaneCopy(int, CSoundProcessBase*, int) {}
void CInstBase::OnVoiceProcessFree(int, CSoundProcessBase*) {}
void CInstBase::OnVoiceProcessNew(CSoundProcessBase*) {}
// Unlike its neighbours this getter and GetGridY read object state. The result is a BYTE, so it
// stays within 0 to 255.
BYTE CInstBase::GetGridX() { return m_gridX; }
BYTE CInstBase::GetGridY() { return m_gridY; }
// Both arguments are dropped, in line with IsResizable answering false. A class that overrides one
// of the two will normally need the other as well.
void CInstBase::SetWidth(float, float) {}
bool CInstBase::IsResizable() { return false; }
void CInstBase::OnLButtonUp(UINT, int, int) {}
void CInstBase::OnMouseMove(UINT, int, int, CMouseEvent*) {}
void CInstBase::DrawFrontPanel(float, float, Gdiplus::Graphics*, float) {}
bool CInstBase::HitTestFrontPanel(float, float) { return false; }
void CInstBase::OnAfterLoad() {}
void CInstBase::OnInLinkChanged(short) {}

// slots 51 to 90
void CInstBase::R2L_AllocateOffsets(int, int&, short) {}
// Like the variant without a CString, this leaves the int& untouched. If a caller passes in a
// running offset of 16, it is still 16 afterwards, so the component takes up no space. The caller
// must set the variable before the call.
void CInstBase::R2L_BusAllocateOffsets(CString, int, int&, short) {}
// Nothing is added to the sink and the byte buffer is not touched, so the component contributes no
// code.
void CInstBase::R2L_Compile(int, BYTE*, int, pf::CodeSink&, short) {}
void CInstBase::R2L_BusCompile(CString, int, BYTE*, int, pf::CodeSink&, short) {}
void CInstBase::R2L_InitData(int, CInitDataContext*, short) {}
void CInstBase::R2L_InitSound(int, CSoundProcessBase*, int, short) {}
void CInstBase::R2L_BusInitSound(CString, int, CSoundProcessBase*, int, short) {}
void CInstBase::R2L_BusInitData(CString, int, CInitDataContext*, short) {}
int CInstBase::R2L_GetOffset(short) { return 0; }
int CInstBase::R2L_BusGetOffset(CString, short) { return 0; }
void CInstBase::R2L_SetMouseCapture(int, CLink*, short) {}
void CInstBase::R2L_ReleaseMouseCapture(int, short) {}
float CInstBase::R2L_GetFloat(int, short) { return 0.0f; }
int CInstBase::R2L_GetInt(int, short) { return 0; }
// Returns an empty CString by value, so callers can use the result without a null check, unlike
// the pointer getters that follow.
CString CInstBase::R2L_GetString(int, short, int) { return CString(); }
// Null means there is no value to offer. The static type still promises a RectF, so a caller must
// test the pointer before dereferencing it. The same holds for the other pointer getters here, and
// nothing is allocated that would have to be freed.
Gdiplus::RectF* CInstBase::R2L_GetArea(int, short) { return nullptr; }
Gdiplus::ARGB* CInstBase::R2L_GetColor(int, short) { return nullptr; }
Gdiplus::Pen* CInstBase::R2L_GetPen(int, float, short) { return nullptr; }
CPointBuffer* CInstBase::R2L_GetPointArray(int, short) { return nullptr; }
bool CInstBase::R2L_GetBoolean(int, short) { return false; }
Gdiplus::Font* CInstBase::R2L_GetFont(int, float, short) { return nullptr; }
CBitmapHolder* CInstBase::R2L_GetPFBitmap(int, short) { return nullptr; }
Gdiplus::StringFormat* CInstBase::R2L_GetStringFormat(int, short) { return nullptr; }
CFloatBuffer* CInstBase::R2L_GetFloatList(int, short) { return nullptr; }
CCode* CInstBase::R2L_GetCodeObject(int, short) { return nullptr; }
float CInstBase::R2L_BusGetFloat(CString, int, short) { return 0.0f; }
int CInstBase::R2L_BusGetInt(CString, int, short) { return 0; }
CString CInstBase::R2L_BusGetString(CString, int, short) { return CString(); }
Gdiplus::RectF* CInstBase::R2L_BusGetArea(CString, int, short) { return nullptr; }
Gdiplus::ARGB* CInstBase::R2L_BusGetColor(CString, int, short) { return nullptr; }
CFloatBuffer* CInstBase::R2L_BusGetFloatList(CString, int, short) { return nullptr; }
Gdiplus::Pen* CInstBase::R2L_BusGetPen(CString, int, float, short) { return nullptr; }
bool CInstBase::R2L_GetVstCanDo(int, CString, short) { return false; }
CVstParamInfo* CInstBase::R2L_GetVstParamName(int, int, short) { return nullptr; }
CInstModuleBase* CInstBase::R2L_GetInstCustom(int, short) { return nullptr; }
void CInstBase::R2L_Invalidate(int, short) {}
void CInstBase::R2L_InvalidateRegion(int, Gdiplus::Region*, short) {}
int CInstBase::R2L_Reserved88(int, int) { return 0; }
void CInstBase::R2L_SetDataBase(int, CInstPtrArray*, short) {}
void CInstBase::R2L_PresetChange(int, CInstBase*, short) {}

// slots 91 to 112
void CInstBase::L2R_TriggerId(int, short) {}
void CInstBase::L2R_BusTriggerId(CString, int, short) {}
void CInstBase::L2R_MidiEvent(int, int, int, int, int, short) {}
void CInstBase::L2R_MidiAllNotesOff(int, short) {}
void CInstBase::L2R_PolyRefresh(int, int, short) {}
void CInstBase::L2R_PolyRefreshLane(int, int, int, short) {}
// The array is neither filled nor cleared: if it held three entries before the call, it holds the
// same three after it.
void CInstBase::L2R_GetCompileInsts(int, CInstPtrArray*, short) {}
void CInstBase::L2R_BusGetCompileInsts(CString, int, CInstPtrArray*, short) {}
void CInstBase::L2R_GetGuiInsts(int, CInstPtrArray*, short) {}
void CInstBase::L2R_GetPresetInsts(CInstPtrArray*, short) {}
void CInstBase::L2R_MouseEvent(int, CMouseEvent*, short) {}
// Draws nothing and does not pass the call on to any other component. An override that should let
// painting continue along its links has to do that itself.
void CInstBase::L2R_Paint(int, Gdiplus::Graphics*, float, float, float, short, CInstBase*,
                          const Gdiplus::RectF*)
{
}
bool CInstBase::L2R_HitTest(int, int, float, float, short) { return false; }
int CInstBase::L2R_GetWantedType(int, short) { return 0; }
void CInstBase::L2R_Reserved105(int, int, int, short) {}
void CInstBase::L2R_SetVstParameter(int, int, float, short) {}
void CInstBase::L2R_SetNProgs(int, short) {}
void CInstBase::L2R_SetCurrentProg(int, int, short) {}
void CInstBase::L2R_SetProgName(const CString&, short) {}
void CInstBase::L2R_SaveCurrentProg(short) {}
void CInstBase::L2R_SetLock(int, short) {}
CRule* CInstBase::L2R_GetRule(int, short) { return nullptr; }

// slots 115 to 149
void CInstBase::OnEditDone(CPtrArray*) {}
void CInstBase::SetEditText(const CString&) {}
// Uses -1 rather than 0, so an override can still return 0 as a distinct answer.
int CInstBase::GetEditMode(int, int) { return -1; }
bool CInstBase::IsValueBox() { return false; }
void CInstBase::StartEdit() {}
CString CInstBase::GetTypeName() { return CString(); }
CString CInstBase::GetHelpText() { return CString(); }
bool CInstBase::IsModule() { return false; }
void CInstBase::OnReload() {}
bool CInstBase::Reserved126() { return false; }
bool CInstBase::HasFrontPanel() { return false; }
void CInstBase::SetShowInParent(std::vector<CObject*>*) {}
void CInstBase::SetStateValue(int) {}
bool CInstBase::Reserved130() { return false; }
bool CInstBase::IsModuleOutput(short) { return false; }
bool CInstBase::IsModuleInput(short) { return false; }
// The one bool slot here that answers true. A component that must not be triggered by a new link
// has to override it to return false.
bool CInstBase::TriggerOnNewLink(short) { return true; }
void CInstBase::ResetVoices() {}
// The four float references are not written when this returns false, so a caller must check the
// result before reading them.
bool CInstBase::R2L_GetWndArea(int, float&, float&, float&, float&, short) { return false; }
bool CInstBase::Reserved141() { return false; }
bool CInstBase::Reserved142() { return false; }
void CInstBase::AddSoundProcess(CSoundProcessBase*) {}
void CInstBase::EnvelopeStart(int, CSoundProcessBase*, int) {}
void CInstBase::EnvelopeRelease(int, CSoundProcessBase*, int) {}
bool CInstBase::IsTimerLike() { return false; }
int CInstBase::GetVoiceDataSize(int) { return 0; }
void CInstBase::ReleaseShared() {}

// slots 150 to 214
void CInstBase::L2R_ReLink(int, short) {}
void CInstBase::L2R_OffsetChange(int, short) {}
void CInstBase::L2R_DataChange(int, short) {}
CBitmapArray* CInstBase::R2L_GetBitmapArray(int, short) { return nullptr; }
Gdiplus::Bitmap* CInstBase::R2L_GetBitmap(int, short) { return nullptr; }
CStringArray* CInstBase::R2L_GetStringArray(int, short) { return nullptr; }
CIntArray* CInstBase::R2L_GetIntArray(int, short) { return nullptr; }
CMemBlock* CInstBase::R2L_GetMem(int, short) { return nullptr; }
CMemBlockArray* CInstBase::R2L_GetMemArray(int, short) { return nullptr; }
CFloatArray* CInstBase::R2L_GetFloatArray(int, short) { return nullptr; }
void CInstBase::OnUnlinked() {}
void CInstBase::OnRelinked() {}
int CInstBase::R2L_GetDataSize(int, int, short) { return 0; }
void CInstBase::L2R_BusReLink(CString, int, short) {}
void CInstBase::L2R_BusOffsetChange(int, CString, short) {}
bool CInstBase::IsSelectorLike() { return false; }
void CInstBase::OnEditChange(int, int) {}
bool CInstBase::GetEditFlag() { return false; }
CPropertiesLink* CInstBase::GetEditValue() { return nullptr; }
void CInstBase::CloseEdit() {}
bool CInstBase::IsWirelessInput() { return false; }
bool CInstBase::IsWirelessOutput() { return false; }
void CInstBase::L2R_GetWirelessOuts(int, CInstPtrArray*, short) {}
// Answers -1, as GetEditMode does, which keeps 0 free as a real result for an override.
int CInstBase::L2R_GetMouseCursor(int, short, float, float) { return -1; }
Gdiplus::RectF* CInstBase::R2L_GetViewArea(int, short) { return nullptr; }
void CInstBase::L2R_ViewAreaChanged(int, short) {}
CDatabase* CInstBase::R2L_GetDataBase(int, short) { return nullptr; }
void CInstBase::L2R_RecordSet(int, CRecordset*, short) {}
CFloatArray* CInstBase::R2L_BusGetFloatArray(CString, int, short) { return nullptr; }
CIntArray* CInstBase::R2L_BusGetIntArray(CString, int, short) { return nullptr; }
CStringArray* CInstBase::R2L_BusGetStringArray(CString, int, short) { return nullptr; }
void CInstBase::Reserved192(int, int) {}
void CInstBase::OnVoiceLaneUpdate(int, CSoundProcessBase*, int) {}
void CInstBase::Reserved194(int, int, int) {}
void CInstBase::OnAudioBlockInternal2() {}
void CInstBase::R2L_BusSetInOutType(CString, int, int, short) {}
void CInstBase::CreateBuiltInModule() {}
// Null matches CreateBuiltInModule, which creates nothing in the base.
CObject* CInstBase::GetBuiltInModuleValue() { return nullptr; }
void CInstBase::UpdateBuiltInModule() {}
void CInstBase::OnSamplePosition() {}
// Does not consult HasFrontPanel. Overriding one leaves the other at false.
bool CInstBase::HasFrontPanelFlag() { return false; }
// Null stands for no matrix at all, not for an identity matrix, so test it before reading
// elements.
float* CInstBase::R2L_GetColorMatrix(int, short) { return nullptr; }
float* CInstBase::R2L_BusGetColorMatrix(CString, int, short) { return nullptr; }
void CInstBase::OnSampleRateChanged() {}
bool CInstBase::L2R_AmIRunning(int, short) { return false; }
void CInstBase::R2L_GetCompileInsts(int, CInstPtrArray*, short) {}
// Ignores its argument, so the answer is false for every value passed.
bool CInstBase::IsCompiledFor(int) { return false; }
void CInstBase::L2R_VoiceNew(int, int, int, int, CInstBase*, short) {}
void CInstBase::L2R_VoiceAttack(int, int, int, int, short) {}
void CInstBase::L2R_VoiceUpdate(int, int, int, int, short) {}
void CInstBase::L2R_VoiceRelease(int, int, int, int, short) {}
void CInstBase::R2L_BusGetNames(int, CStringArray*, short) {}
int CInstBase::R2L_BusReserved214(CString, int, int) { return 0; }
