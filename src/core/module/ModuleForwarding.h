// The two families of calls that cross a module boundary unchanged, as
// X-macro lists shared by the module (CInstCustom) and its boundary
// components (CInstAllIn, CInstAllOut).
//
// Pulls: a pull on output k of a module goes to input 0 of its inner module
// output k; a pull on the output of a module input goes to the module's
// outer input. Either way an input connector carries it on, exactly as it
// would for its own component, so that merging, stamps and compile work stay
// the connector's.
//
// Pushes: a push into input k of a module goes to output 0 of its inner
// module input k; a push into a module output goes to the module's outer
// output. An output connector sends it down its links.
//
// Each row: X(result, slot, parameters, connector call, neutral answer,
// the operation named by the module input's or output's unbound message).
// The parameter named `index` is the connector index of the call.
//
// The classes declare the slots of a list with PF_MODULE_OVERRIDE:
//   pulls: slots 51 to 90, 140, 153 to 159, 181, 185, 187 to 189, 196, 203,
//          204, 207 and 213;
//   pushes: slots 91 to 112, 150, 151, 164, 165, 175, 180, 182, 183, 206
//          and 209 to 212 (but 95, 96, 104 and 105).
#pragma once

// Describes each forwarded slot once, so that declarations and bodies generated from the same rows
// cannot drift apart. A user hands one of the two lists a macro of six arguments and gets one
// expansion per row. PF_MODULE_OVERRIDE uses the first three and yields a declaration: the
// R2L_GetOffset row becomes "int R2L_GetOffset (short index) override;". A macro for bodies also
// needs the call, the neutral answer and the shown name. The call is pasted as text, so it must
// use the row's own parameter names, and the parentheses around the parameters keep their commas
// from splitting the argument.
#define PF_MODULE_OVERRIDE(Result, Slot, Parameters, Call, Neutral, Shown) \
    Result Slot Parameters override;

// clang-format off
#define PF_MODULE_PULLS(X)                                                                         \
    X(void, R2L_AllocateOffsets, (int passStamp, int& offset, short index),                        \
      AllocateOffsets(passStamp, offset), void(), "R2L_AllocateOffsets")                           \
    X(void, R2L_BusAllocateOffsets, (CString busName, int passStamp, int& offset, short index),    \
      BusAllocateOffsets(busName, passStamp, offset), void(), "R2L_AllocateOffsets")               \
    X(void, R2L_Compile,                                                                           \
      (int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code, short index),                 \
      Compile(passStamp, dataBase, stage, code), void(), "R2L_Compile")                            \
    X(void, R2L_BusCompile,                                                                        \
      (CString busName, int passStamp, BYTE* dataBase, int stage, pf::CodeSink& code,             \
       short index),                                                                               \
      BusCompile(busName, passStamp, dataBase, stage, code), void(), "R2L_Compile")                \
    X(void, R2L_InitData, (int passStamp, CInitDataContext* context, short index),                 \
      InitData(passStamp, context), void(), "R2L_InitData")                                        \
    X(void, R2L_InitSound, (int passStamp, CSoundProcessBase* process, int lane, short index),     \
      InitSound(passStamp, process, lane), void(), "R2L_InitData")                                 \
    X(void, R2L_BusInitSound,                                                                      \
      (CString busName, int passStamp, CSoundProcessBase* process, int lane, short index),         \
      BusInitSound(busName, passStamp, process, lane), void(), "R2L_InitData")                     \
    X(void, R2L_BusInitData,                                                                       \
      (CString busName, int passStamp, CInitDataContext* context, short index),                    \
      BusInitData(busName, passStamp, context), void(), "R2L_InitSound")                           \
    X(int, R2L_GetOffset, (short index), GetOffset(), 0, "R2L_GetOffset")                          \
    X(int, R2L_BusGetOffset, (CString busName, short index), BusGetOffset(busName), 0,             \
      "R2L_GetOffset")                                                                             \
    X(void, R2L_SetMouseCapture, (int stamp, [[maybe_unused]] CLink* link, short index),          \
      CaptureMouse(stamp), void(), "R2L_Compile")                                                  \
    X(void, R2L_ReleaseMouseCapture, (int stamp, short index), ReleaseMouse(stamp), void(),        \
      "R2L_Compile")                                                                               \
    X(float, R2L_GetFloat, (int stamp, short index), GetFloat(stamp), 0.0f, "R2L_GetFloat")        \
    X(int, R2L_GetInt, (int stamp, short index), GetInt(stamp), 0, "R2L_GetFloat")                 \
    X(CString, R2L_GetString, (int stamp, short index, int mode), GetString(stamp, mode),          \
      CString(), "R2L_GetString")                                                                  \
    X(Gdiplus::RectF*, R2L_GetArea, (int stamp, short index), GetArea(stamp), nullptr,             \
      "R2L_GetArea")                                                                               \
    X(Gdiplus::ARGB*, R2L_GetColor, (int stamp, short index), GetColor(stamp), nullptr,            \
      "R2L_GetColor")                                                                              \
    X(Gdiplus::Pen*, R2L_GetPen, (int stamp, float scale, short index), GetPen(stamp, scale),      \
      nullptr, "R2L_GetPen")                                                                       \
    X(bool, R2L_GetBoolean, (int stamp, short index), GetBoolean(stamp), false, "R2L_GetBoolean")  \
    X(Gdiplus::Font*, R2L_GetFont, (int stamp, float scale, short index), GetFont(stamp, scale),   \
      nullptr, "R2L_GetFloat")                                                                     \
    X(CBitmapHolder*, R2L_GetPFBitmap, (int stamp, short index), GetPFBitmap(stamp), nullptr,      \
      "R2L_GetPFBitmap")                                                                           \
    X(Gdiplus::StringFormat*, R2L_GetStringFormat, (int stamp, short index),                       \
      GetStringFormat(stamp), nullptr, "R2L_BusGetArea")                                           \
    X(CFloatBuffer*, R2L_GetFloatList, (int stamp, short index), GetGraph(stamp), nullptr,         \
      "R2L_GetPFBitmap")                                                                           \
    X(float, R2L_BusGetFloat, (CString busName, int stamp, short index),                           \
      BusGetFloat(busName, stamp), 0.0f, "R2L_BusGetFloat")                                        \
    X(int, R2L_BusGetInt, (CString busName, int stamp, short index), BusGetInt(busName, stamp),    \
      0, "R2L_BusGetInt")                                                                          \
    X(CString, R2L_BusGetString, (CString busName, int stamp, short index),                        \
      BusGetString(busName, stamp), CString(), "R2L_BusGetString")                                 \
    X(Gdiplus::RectF*, R2L_BusGetArea, (CString busName, int stamp, short index),                  \
      BusGetArea(busName, stamp), nullptr, "R2L_BusGetArea")                                       \
    X(Gdiplus::ARGB*, R2L_BusGetColor, (CString busName, int stamp, short index),                  \
      BusGetColor(busName, stamp), nullptr, "R2L_BusGetArea")                                      \
    X(CFloatBuffer*, R2L_BusGetFloatList, (CString busName, int stamp, short index),               \
      BusGetFloatList(busName, stamp), nullptr, "R2L_BusGetArea")                                  \
    X(Gdiplus::Pen*, R2L_BusGetPen, (CString busName, int stamp, float scale, short index),        \
      BusGetPen(busName, stamp, scale), nullptr, "R2L_BusGetPen")                                  \
    X(bool, R2L_GetVstCanDo, (int stamp, CString capability, short index),                         \
      GetVstCanDo(stamp, capability), false, "R2L_GetVstCanDo")                                    \
    X(CInstModuleBase*, R2L_GetInstCustom, (int stamp, short index), GetInstCustom(stamp),         \
      nullptr, "R2L_GetInstCustom")                                                                \
    X(void, R2L_Invalidate, (int stamp, short index), Redraw(stamp), void(), "R2L_GetFloat")       \
    X(void, R2L_InvalidateRegion, (int stamp, Gdiplus::Region* region, short index),               \
      RedrawArea(stamp, region), void(), "R2L_GetFloat")                                           \
    X(void, R2L_PresetChange, (int stamp, CInstBase* parameter, short index),                      \
      PresetChange(stamp, parameter), void(), "R2L_PresetChange")                                  \
    X(bool, R2L_GetWndArea,                                                                        \
      (int stamp, float& x, float& y, float& width, float& height, short index),                   \
      GetWndArea(stamp, x, y, width, height), false, "R2L_GetWndArea")                             \
    X(CBitmapArray*, R2L_GetBitmapArray, (int stamp, short index), GetBitmapArray(stamp),          \
      nullptr, "R2L_GetBitmapArray")                                                               \
    X(Gdiplus::Bitmap*, R2L_GetBitmap, (int stamp, short index), GetBitmap(stamp), nullptr,        \
      "R2L_GetBitmap")                                                                             \
    X(CStringArray*, R2L_GetStringArray, (int stamp, short index), GetStringArray(stamp),          \
      nullptr, "R2L_GetStringArray")                                                               \
    X(CIntArray*, R2L_GetIntArray, (int stamp, short index), GetIntArray(stamp), nullptr,          \
      "R2L_GetIntArray")                                                                           \
    X(CMemBlock*, R2L_GetMem, (int stamp, short index), GetMem(stamp), nullptr,                    \
      "R2L_GetMemArray")                                                                           \
    X(CMemBlockArray*, R2L_GetMemArray, (int stamp, short index), GetMemArray(stamp), nullptr,     \
      "R2L_GetMemArray")                                                                           \
    X(CFloatArray*, R2L_GetFloatArray, (int stamp, short index), GetFloatArray(stamp), nullptr,    \
      "R2L_GetFloatArray")                                                                         \
    X(Gdiplus::RectF*, R2L_GetViewArea, (int stamp, short index), GetViewArea(stamp), nullptr,     \
      "R2L_GetViewArea")                                                                           \
    X(CDatabase*, R2L_GetDataBase, (int stamp, short index), GetDataBase(stamp), nullptr,          \
      "R2L_GetDataBase")                                                                           \
    X(CFloatArray*, R2L_BusGetFloatArray, (CString busName, int stamp, short index),               \
      BusGetFloatArray(busName, stamp), nullptr, "R2L_BusGetFloatArray")                           \
    X(CIntArray*, R2L_BusGetIntArray, (CString busName, int stamp, short index),                   \
      BusGetIntArray(busName, stamp), nullptr, "R2L_BusGetIntArray")                               \
    X(CStringArray*, R2L_BusGetStringArray, (CString busName, int stamp, short index),             \
      BusGetStringArray(busName, stamp), nullptr, "R2L_BusGetStringArray")                         \
    X(void, R2L_BusSetInOutType, (CString busName, int stamp, int type, short index),              \
      BusSetInOutType(busName, stamp, type), void(), "R2L_BusSetInOutType")                        \
    X(float*, R2L_GetColorMatrix, (int stamp, short index), GetColorMatrix(stamp), nullptr,        \
      "R2L_GetColor")                                                                              \
    X(float*, R2L_BusGetColorMatrix, (CString busName, int stamp, short index),                    \
      BusGetColorMatrix(busName, stamp), nullptr, "R2L_BusGetArea")                                \
    X(void, R2L_GetCompileInsts, (int stamp, CInstPtrArray* list, short index),                    \
      GetCompileInsts(stamp, list), void(), "R2L_GetCompileInsts")                                 \
    X(void, R2L_BusGetNames, (int stamp, CStringArray* list, short index),                         \
      BusGetNames(stamp, list), void(), "R2L_BusGetNames")

// The neutral answer must fit the result type: void() for a void slot, nullptr for a pointer, -1
// for L2R_GetMouseCursor. Writing void() lets one "connector ? call : neutral" expression serve
// void and non-void rows alike. The parameter index has to be present in each row under that name,
// since bodies refer to it, but its place varies: L2R_Paint and L2R_GetMouseCursor have more
// parameters after it. The order of stamp and busName also differs between rows and must match the
// virtual being overridden. The last argument is message text and may name another slot, as
// L2R_MidiEvent shows L2R_TriggerId.
#define PF_MODULE_PUSHES(X)                                                                        \
    X(void, L2R_TriggerId, (int stamp, short index), SendTrigger(stamp), void(), "L2R_TriggerId")  \
    X(void, L2R_BusTriggerId, (CString busName, int stamp, short index),                           \
      BusTriggerId(busName, stamp), void(), "L2R_BusTriggerId")                                    \
    X(void, L2R_MidiEvent,                                                                         \
      (int stamp, int status, int channel, int data1, int data2, short index),                     \
      SendMidi(stamp, status, channel, data1, data2), void(), "L2R_TriggerId")                     \
    X(void, L2R_MidiAllNotesOff, (int stamp, short index), MidiAllNotesOff(stamp), void(),         \
      "L2R_MidiAllNotesOff")                                                                       \
    X(void, L2R_GetCompileInsts, (int stamp, CInstPtrArray* list, short index),                    \
      GetCompileInsts(stamp, list), void(), "L2R_GetCompileInsts")                                 \
    X(void, L2R_BusGetCompileInsts,                                                                \
      (CString busName, int stamp, CInstPtrArray* list, short index),                              \
      BusGetCompileInsts(busName, stamp, list), void(), "L2R_GetCompileInsts")                     \
    X(void, L2R_GetGuiInsts, (int stamp, CInstPtrArray* list, short index),                        \
      GetGuiInsts(stamp, list), void(), "L2R_GetGuiInsts")                                         \
    X(void, L2R_GetPresetInsts, (CInstPtrArray* list, short index), GetPresetInsts(list), void(),  \
      "L2R_GetPresetInsts")                                                                        \
    X(void, L2R_MouseEvent, (int stamp, CMouseEvent* event, short index),                          \
      MouseEvent(stamp, event), void(), "L2R_TriggerId")                                           \
    X(void, L2R_Paint,                                                                             \
      (int stamp, Gdiplus::Graphics* graphics, float x, float y, float zoom, short index,          \
       CInstBase* drawOwner, const Gdiplus::RectF* clip),                                          \
      DrawView(stamp, graphics, x, y, zoom, drawOwner, clip), void(), "L2R_TriggerId")             \
    X(bool, L2R_HitTest, (int flag, int stamp, float x, float y, short index),                     \
      HitTest(flag, stamp, x, y), false, "L2R_TriggerId")                                          \
    X(void, L2R_SetVstParameter, (int stamp, int parameter, float value, short index),             \
      SetVstParameter(stamp, parameter, value), void(), "L2R_SetVstParameter")                     \
    X(void, L2R_SetNProgs, (int count, short index), SetNProgs(count), void(), "L2R_SetNProgs")    \
    X(void, L2R_SetCurrentProg, (int program, int force, short index),                             \
      SetCurrentProg(program, force), void(), "L2R_SetCurrentProg")                                \
    X(void, L2R_SetProgName, (const CString& name, short index), SetProgName(name), void(),        \
      "L2R_SetNProgs")                                                                             \
    X(void, L2R_SaveCurrentProg, (short index), SaveCurrentProg(), void(), "L2R_SaveCurrentProg")  \
    X(void, L2R_SetLock, (int lock, short index), SetLock(lock), void(), "L2R_SetLock")            \
    X(CRule*, L2R_GetRule, (int stamp, short index), GetRule(stamp), nullptr, "L2R_GetRule")       \
    X(void, L2R_ReLink, (int stamp, short index), Compile(stamp), void(), "L2R_ReLink")            \
    X(void, L2R_OffsetChange, (int stamp, short index), OffsetChange(stamp), void(),               \
      "L2R_SetNProgs")                                                                             \
    X(void, L2R_BusReLink, (CString busName, int stamp, short index), BusReLink(busName, stamp),   \
      void(), "L2R_BusReLink")                                                                     \
    X(void, L2R_BusOffsetChange, (int stamp, CString busName, short index),                        \
      BusOffsetChange(stamp, busName), void(), "L2R_BusOffsetChange")                              \
    X(void, L2R_GetWirelessOuts, (int stamp, CInstPtrArray* list, short index),                    \
      GetWirelessOuts(stamp, list), void(), "L2R_GetWirelessOuts")                                 \
    X(int, L2R_GetMouseCursor, (int stamp, short index, float x, float y),                         \
      GetMouseCursor(stamp, x, y), -1, "L2R_GetMouseCursor")                                       \
    X(void, L2R_ViewAreaChanged, (int stamp, short index), ViewAreaChanged(stamp), void(),         \
      "L2R_ViewAreaChanged")                                                                       \
    X(void, L2R_RelinkInLinksChanged, (int stamp, short index), RelinkInLinksChanged(stamp),       \
      void(), "L2R_RelinkInLinksChanged")                                                          \
    X(bool, L2R_AmIRunning, (int stamp, short index), AmIRunning(stamp), false, "L2R_AmIRunning")  \
    X(void, L2R_VoiceNew,                                                                          \
      (int stamp, int voiceId, int note, int velocity, CInstBase* source, short index),            \
      VoiceNew(stamp, voiceId, note, velocity, source), void(), "L2R_VoiceNew")                    \
    X(void, L2R_VoiceAttack, (int stamp, int voiceId, int note, int velocity, short index),        \
      VoiceAttack(stamp, voiceId, note, velocity), void(), "L2R_VoiceAttack")                      \
    X(void, L2R_VoiceUpdate, (int stamp, int voiceId, int note, int velocity, short index),        \
      VoiceUpdate(stamp, voiceId, note, velocity), void(), "L2R_VoiceUpdate")                      \
    X(void, L2R_VoiceRelease, (int stamp, int voiceId, int note, int velocity, short index),       \
      VoiceRelease(stamp, voiceId, note, velocity), void(), "L2R_VoiceRelease")
// clang-format on
