// The names of the 215 slots of the component interface, by slot number, for
// diagnostics and for the tests that walk the interface.
#include "core/graph/InstBase.h"

namespace {

// Position alone ties a name to its slot: the number before each row is the slot of its first
// entry, and the other three follow on, so row 8 puts "DrawSelection" at 8 and "GetInstKind" at 9.
// Inserting or dropping an entry in the middle therefore shifts every later name by one without a
// compile error as long as the total still fits. The Reserved entries carry their own slot number
// and serve as a check: "Reserved126" must stay third in row 124. With more names than
// kInstSlotCount the array does not compile; with fewer, the missing slots at the end hold null
// pointers.
const char* const kSlotNames[pf::kInstSlotCount] = {
    /*   0 */ "GetRuntimeClass", "~CInstBase", "Serialize", "Draw",
    /*   4 */ "DrawAt", "DrawExtra", "DrawConnectors", "HitTest",
    /*   8 */ "DrawSelection", "GetInstKind", "MapKindCode", "SetConnectorOwnerIndex",
    /*  12 */ "SetConnectorOwnerIndexIn", "GetExtent", "Reserved14", "Reserved15",
    /*  16 */ "Reserved16", "Reserved17", "RemoveVoiceRef", "LoadBin",
    /*  20 */ "SaveBin", "OnLButtonDown", "OnLButtonDblClk", "LoadData",
    /*  24 */ "SaveData", "OnRedrawTimer", "OnAudioBlockInternal", "CreateFrontPanelWindow",
    /*  28 */ "MoveBy", "MoveTo", "MoveByAndNotify", "DestroyFrontPanelWindow",
    /*  32 */ "Reserved32", "RebuildVoiceLinks", "SetVoiceData", "OnVoiceLaneStart",
    /*  36 */ "OnVoiceLaneCopy", "OnVoiceProcessFree", "OnVoiceProcessNew", "GetGridX",
    /*  40 */ "GetGridY", "SetWidth", "IsResizable", "OnLButtonUp",
    /*  44 */ "OnMouseMove", "DrawFrontPanel", "HitTestFrontPanel", "OnAfterLoad",
    /*  48 */ "HasTag", "OnInLinkChanged", "OnOutLinkChanged", "R2L_AllocateOffsets",
    /*  52 */ "R2L_BusAllocateOffsets", "R2L_Compile", "R2L_BusCompile", "R2L_InitData",
    /*  56 */ "R2L_InitSound", "R2L_BusInitSound", "R2L_BusInitData", "R2L_GetOffset",
    /*  60 */ "R2L_BusGetOffset", "R2L_SetMouseCapture", "R2L_ReleaseMouseCapture", "R2L_GetFloat",
    /*  64 */ "R2L_GetInt", "R2L_GetString", "R2L_GetArea", "R2L_GetColor",
    /*  68 */ "R2L_GetPen", "R2L_GetPointArray", "R2L_GetBoolean", "R2L_GetFont",
    /*  72 */ "R2L_GetPFBitmap", "R2L_GetStringFormat", "R2L_GetFloatList", "R2L_GetCodeObject",
    /*  76 */ "R2L_BusGetFloat", "R2L_BusGetInt", "R2L_BusGetString", "R2L_BusGetArea",
    /*  80 */ "R2L_BusGetColor", "R2L_BusGetFloatList", "R2L_BusGetPen", "R2L_GetVstCanDo",
    /*  84 */ "R2L_GetVstParamName", "R2L_GetInstCustom", "R2L_Invalidate", "R2L_InvalidateRegion",
    /*  88 */ "R2L_Reserved88", "R2L_SetDataBase", "R2L_PresetChange", "L2R_TriggerId",
    /*  92 */ "L2R_BusTriggerId", "L2R_MidiEvent", "L2R_MidiAllNotesOff", "L2R_PolyRefresh",
    /*  96 */ "L2R_PolyRefreshLane", "L2R_GetCompileInsts", "L2R_BusGetCompileInsts", "L2R_GetGuiInsts",
    /* 100 */ "L2R_GetPresetInsts", "L2R_MouseEvent", "L2R_Paint", "L2R_HitTest",
    /* 104 */ "L2R_GetWantedType", "L2R_Reserved105", "L2R_SetVstParameter", "L2R_SetNProgs",
    /* 108 */ "L2R_SetCurrentProg", "L2R_SetProgName", "L2R_SaveCurrentProg", "L2R_SetLock",
    /* 112 */ "L2R_GetRule", "UnlinkAll", "RelinkAll", "OnEditDone",
    /* 116 */ "GetEditItems", "SetEditText", "GetEditMode", "HasPinOfType",
    /* 120 */ "IsValueBox", "StartEdit", "GetTypeName", "GetHelpText",
    /* 124 */ "IsModule", "OnReload", "Reserved126", "HasFrontPanel",
    /* 128 */ "SetShowInParent", "SetStateValue", "Reserved130", "Duplicate",
    /* 132 */ "IsInAdaptive", "IsOutAdaptive", "SetInType", "SetOutType",
    /* 136 */ "IsModuleOutput", "IsModuleInput", "TriggerOnNewLink", "ResetVoices",
    /* 140 */ "R2L_GetWndArea", "Reserved141", "Reserved142", "GetInputConnector",
    /* 144 */ "AddSoundProcess", "EnvelopeStart", "EnvelopeRelease", "IsTimerLike",
    /* 148 */ "GetVoiceDataSize", "ReleaseShared", "L2R_ReLink", "L2R_OffsetChange",
    /* 152 */ "L2R_DataChange", "R2L_GetBitmapArray", "R2L_GetBitmap", "R2L_GetStringArray",
    /* 156 */ "R2L_GetIntArray", "R2L_GetMem", "R2L_GetMemArray", "R2L_GetFloatArray",
    /* 160 */ "OnUnlinked", "OnRelinked", "L2R_LinkChanged", "R2L_GetDataSize",
    /* 164 */ "L2R_BusReLink", "L2R_BusOffsetChange", "R2L_SetInOutType", "IsSelectorLike",
    /* 168 */ "OnEditChange", "GetEditFlag", "GetEditValue", "CloseEdit",
    /* 172 */ "IsWirelessInput", "IsWirelessOutput", "IsInGroup", "L2R_GetWirelessOuts",
    /* 176 */ "IsInAdapts", "IsOutAdapts", "IsInStreamAdapts", "IsOutStreamAdapts",
    /* 180 */ "L2R_GetMouseCursor", "R2L_GetViewArea", "L2R_ViewAreaChanged", "L2R_RelinkInLinksChanged",
    /* 184 */ "AfterLoadNoRedraw", "R2L_GetDataBase", "L2R_RecordSet", "R2L_BusGetFloatArray",
    /* 188 */ "R2L_BusGetIntArray", "R2L_BusGetStringArray", "AddInputConnector", "AddOutputConnector",
    /* 192 */ "Reserved192", "OnVoiceLaneUpdate", "Reserved194", "OnAudioBlockInternal2",
    /* 196 */ "R2L_BusSetInOutType", "CreateBuiltInModule", "GetBuiltInModuleValue", "UpdateBuiltInModule",
    /* 200 */ "GetRoot", "OnSamplePosition", "HasFrontPanelFlag", "R2L_GetColorMatrix",
    /* 204 */ "R2L_BusGetColorMatrix", "OnSampleRateChanged", "L2R_AmIRunning", "R2L_GetCompileInsts",
    /* 208 */ "IsCompiledFor", "L2R_VoiceNew", "L2R_VoiceAttack", "L2R_VoiceUpdate",
    /* 212 */ "L2R_VoiceRelease", "R2L_BusGetNames", "R2L_BusReserved214",
};

} // namespace

namespace pf {

// Looks a name up by direct index, with no search. The result points to a string literal, so it
// stays valid for the whole run and the caller must not free or change it. A number outside the
// table gives null rather than an empty string, so a caller that prints the result has to test it
// first. Nothing here is written after start-up, so calls need no lock and may come from different
// threads.
const char* InstSlotName(int slot)
{
    // The slot is a signed int, so both ends need a test: -1 fails the first, and kInstSlotCount
    // itself fails the second, the last valid slot being one less. Slot 214 gives
    // "R2L_BusReserved214", the last name, and 215 gives null. The bound is the constant that
    // sizes the table, so the two change together.
    return slot >= 0 && slot < kInstSlotCount ? kSlotNames[slot] : nullptr;
}

} // namespace pf
