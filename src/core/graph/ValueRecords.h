// The value records that pulls and pushes hand between components, as the
// component interface names them.
//
// A pull answers a pointer to a record that the answering component keeps;
// the caller neither frees nor keeps it. Most records belong to the
// subsystems that make them and are only declared here: the graph core
// passes their pointers along unchanged. The few facts the core itself reads
// from a record defined above it (the text of a code block, the values of a
// float list) come through the hooks at the end of this file, which the
// program installs at start-up.
//
// Names settled for the whole program:
//   area            Gdiplus::RectF*    x, y, width, height in grid squares
//   colour          Gdiplus::ARGB*     one 32-bit ARGB value
//   pen, font, string format, bitmap   the drawing layer's Pen, Font,
//                                      StringFormat and Bitmap
//   bitmap array    CBitmapArray*      plain bitmaps, any entry may be null
//   colour matrix   float*             25 floats, 5 x 5 by rows
//   float list      CFloatBuffer*      the Graph value (application shell)
//   point array     CPointBuffer*      (application shell)
//   float / int / string array         CFloatArray*, CIntArray*, CStringArray*
//   memory block    CMemBlock*, CMemBlockArray*  (application shell)
//   code block      CCode*             (code generation)
//   rule            CRule*             a parser rule object (value components)
//   VST parameter   CVstParamInfo*     (application shell)
//   database        CDatabase*, record set CRecordset* (ODBC stand-in)
//   component lists CInstPtrArray*     (compile, GUI, preset, wireless and
//                                      plug-in collections)
//   mouse record    CMouseEvent*       defined below: the core reads it
#pragma once

#include <vector>

#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/mfc/Collections.h"
#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

class CInstBase;
class CBitmapHolder;
class CCode;
class CDatabase;
class CFloatBuffer;
class CMemBlock;
class CPointBuffer;
class CPropertiesLink;
class CRecordset;
class CRule;
struct CVstParamInfo;
class CWnd;

namespace Gdiplus {
class Bitmap;
class Font;
class Graphics;
class Pen;
class Region;
class StringFormat;
} // namespace Gdiplus

using CInstPtrArray = std::vector<CInstBase*>;
using CFloatArray = std::vector<float>;
using CIntArray = std::vector<int>;
using CBitmapArray = std::vector<Gdiplus::Bitmap*>;
using CMemBlockArray = std::vector<CMemBlock*>;

// ---------------------------------------------------------------------------
// CMouseEvent: the mouse record pushed down the View chain (L2R_MouseEvent)
// and handed to a component by the schematic window (OnLButtonDown).
//
// The link reads `kind`: records of kind 2 and 4 (release and move while a
// drag is under way) pass a link only while that link holds the mouse
// capture, and kind 0 (press) ends a capture. The output connector stops
// offering a record once a receiver has set `m_handled`.
class CMouseEvent {
public:
    Gdiplus::Graphics* m_pGraphics = nullptr;
    float m_x = 0.0f; // grid squares
    float m_y = 0.0f;
    float m_x2 = 0.0f; // a second copy that forwarders may rewrite
    float m_y2 = 0.0f;
    float m_zoom = 0.0f;
    Gdiplus::Point* m_pPixel = nullptr; // the integer pixel point
    BYTE m_handled = 0;
    BYTE m_result2 = 0;
    int kind = 0; // 0 to 8
    CInstBase* m_pTarget = nullptr;
};

namespace pf {

// The text dump of a code block (CCode::Dump); an empty text for null.
using CodeDumpHook = CString (*)(CCode* code);
// Sets *values to a float list's elements and gives their count; 0 (and
// null) for a null list.
using FloatListViewHook = int (*)(const CFloatBuffer* list, const float** values);

// Installed once at start-up by the program's composition root (code blocks
// and float lists belong to the subsystems above the core), before any
// pull runs. Until then code blocks read as empty texts and float lists
// as empty lists. [gui]
void SetValueRecordHooks(CodeDumpHook codeDump, FloatListViewHook floatListView);

// The hooks as installed. [any]
CString DumpCodeObject(CCode* code);
int ViewFloatList(const CFloatBuffer* list, const float** values);

} // namespace pf
