// The leading fields of the stand-alone application's schematic stream:
//
//   1  i32     client width in pixels (0: no front panel)
//   2  i32     client height in pixels
//   3  f32     zoom of the module that holds the exported module
//   4  f32     the exporting tool's "Default Zoom"
//   5  string  application name
//   6  string  vendor name
//   7  i32     the application's version number (the leading number of
//              the export dialog's version text; 1 where nothing else is
//              known, as in exports that kept no version)
//   8  string  about text
//   9  byte    reserved (the writer stores 0, the reader drops it)
//  10  u16     day of the export (UTC)
//  11  u16     month
//  12  u16     year
//  13  u16     file version of the writer
//  14  the image pool (CBitmapPool::Save)
//  15  u16     the top module's type id (written by the module's own save)
//  16  the top module's remaining data
//
// The exporter writes the whole stream with WriteSchematicStream; the
// document reads fields 1 to 13 with ReadDocumentHeader and the rest itself.
// Every reader after field 13 is given the current format version, whatever
// field 13 holds.
#pragma once

#include <cstdint>

#include "platform/mfc/Archive.h"
#include "platform/mfc/String.h"

class CBitmapPool;
class CInstBase;
class CInstCustom;

struct CDocumentHeader {
    int32_t m_clientWidth = 0;
    int32_t m_clientHeight = 0;
    float m_headerZoom = 0.0f;
    float m_defaultZoom = 0.0f;
    CString m_appName;
    CString m_vendorName;
    int32_t m_headerInt = 1; // the version number (field 7)
    CString m_aboutText;
    BYTE m_reserved = 0;
    uint16_t m_day = 0;
    uint16_t m_month = 0;
    uint16_t m_year = 0;
    uint16_t m_fileVersion = 94;
};

// Fields 1 to 13. The reader ends in CArchiveException when the stream is
// shorter than the fields. [any]
void WriteDocumentHeader(CArchive& archive, const CDocumentHeader& header);
void ReadDocumentHeader(CArchive& archive, CDocumentHeader& header);

// A zoom of a header read from a file (fields 3 and 4): one that is no
// number, not above 0 or beyond the editor's largest (CInstCustom::kMaxZoom)
// is a damaged file's, and `fallback` (the user's "Default Zoom") stands
// for it. [any]
float StoredHeaderZoom(float zoom, float fallback);

// Fields 1 and 2 for a module shown at a zoom: its front panel's area times
// the zoom, each truncated; 0 x 0 without a front panel. [gui]
void SetPanelClientSize(CDocumentHeader& header, const CInstCustom& module, float zoom);

// Fields 1 to 16: the header, the pool (which the caller prepared with
// CBitmapPool::BeginSave and ends with EndSave) and the top module's own
// save. [gui]
void WriteSchematicStream(CArchive& archive, const CDocumentHeader& header, CBitmapPool& pool,
                          CInstBase& topModule);
