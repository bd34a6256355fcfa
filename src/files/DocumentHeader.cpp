/*
 * Writes and reads the leading fields of a schematic stream, and fixes the order in which header,
 * image pool and top module follow each other. The fields carry no names in the stream, so the
 * writer and the reader must keep the same order and types.
 */
#include "files/DocumentHeader.h"

#include "core/graph/InstBase.h"
#include "core/graph/PanelGuiBase.h"
#include "core/module/InstCustom.h"
#include "files/BitmapPool.h"

void WriteDocumentHeader(CArchive& archive, const CDocumentHeader& header)
{
    archive << header.m_clientWidth << header.m_clientHeight << header.m_headerZoom
            << header.m_defaultZoom << header.m_appName << header.m_vendorName << header.m_headerInt
            << header.m_aboutText << header.m_reserved << header.m_day << header.m_month
            << header.m_year << header.m_fileVersion;
}

void ReadDocumentHeader(CArchive& archive, CDocumentHeader& header)
{
    archive >> header.m_clientWidth >> header.m_clientHeight >> header.m_headerZoom >>
        header.m_defaultZoom >> header.m_appName >> header.m_vendorName >> header.m_headerInt >>
        header.m_aboutText >> header.m_reserved >> header.m_day >> header.m_month >>
        header.m_year >> header.m_fileVersion;
}

float StoredHeaderZoom(float zoom, float fallback)
{
    // Not-a-number fails both comparisons and so gets the fallback; a test for the bad ranges
    // instead would let it through.
    return zoom > 0.0f && zoom <= CInstCustom::kMaxZoom ? zoom : fallback;
}

void SetPanelClientSize(CDocumentHeader& header, const CInstCustom& module, float zoom)
{
    header.m_clientWidth = 0;
    header.m_clientHeight = 0;
    // The cast gives null for a missing panel as well as for one of another kind, and the size
    // stays 0 x 0. A width of 333 at zoom 1.5 is 499.5 and is stored as 499.
    if (auto* panel = dynamic_cast<CPanelGuiBase*>(module.FindFrontPanelGui())) {
        const Gdiplus::RectF area = panel->GetGuiArea();
        header.m_clientWidth = int32_t(area.Width * zoom);
        header.m_clientHeight = int32_t(area.Height * zoom);
    }
}

void WriteSchematicStream(CArchive& archive, const CDocumentHeader& header, CBitmapPool& pool,
                          CInstBase& topModule)
{
    WriteDocumentHeader(archive, header);
    // The pool precedes the module because components store positions in it, which a reader can
    // turn into pictures only once the pool is loaded.
    pool.Save(archive);
    topModule.SaveBin(archive);
}
