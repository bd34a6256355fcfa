/*
 * Stores and loads the document header, and writes a whole schematic stream with that header in
 * front. The fields carry no labels, so both header functions must name them in the same order and
 * with the same types.
 */
#include "exe/DocumentHeader.h"

#include "core/graph/InstBase.h"
#include "exe/BitmapPool.h"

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

void WriteSchematicStream(CArchive& archive, const CDocumentHeader& header, CBitmapPool& pool,
                          CInstBase& topModule)
{
    // A reader has to take the three parts in this order: header, pictures, then the module tree.
    WriteDocumentHeader(archive, header);
    pool.Save(archive);
    topModule.SaveBin(archive);
}
