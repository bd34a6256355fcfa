/*
 * Answers the export queries by pulling the inputs at the moment of each call, so the class holds
 * no copy of any value. Text queries share Text, which turns a missing connector into an empty
 * string, and the link queries share IsLinked.
 */
#include "components/io/plugins/VstPluginInfo.h"

#include "core/graph/InConnector.h"

CInstVstPluginInfo::CInstVstPluginInfo(CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol,
                                       BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{
}

CString CInstVstPluginInfo::GetTypeName()
{
    return "VST Plugin Info";
}

CString CInstVstPluginInfo::GetHelpText()
{
    return "Provides default VST plugin information for a module. This is optional but is helpful if you want to "
           "use the same information every time you export a plugin. Any data not provided will use the global "
           "setting";
}

bool CInstVstPluginInfo::IsLinked(int input) const
{
    const CInConnector* connector = GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

CString CInstVstPluginInfo::Text(int input)
{
    CInConnector* connector = GetInput(input);
    return connector ? connector->GetString(NextCallId(), 0) : CString();
}

bool CInstVstPluginInfo::IsTypeLinked()
{
    return IsLinked(0);
}

bool CInstVstPluginInfo::IsEffectType()
{
    // Only 0 means effect. The result alone does not tell whether input 0 has a link, which is
    // what IsTypeLinked answers.
    CInConnector* input = GetInput(0);
    return input && input->GetInt(NextCallId()) == 0;
}

CString CInstVstPluginInfo::GetPluginName()
{
    return Text(1);
}

CString CInstVstPluginInfo::GetVendorName()
{
    return Text(2);
}

CString CInstVstPluginInfo::GetVersionText()
{
    CString text;
    // A linked input that gives 0 yields "0", which differs from the empty text of an unlinked
    // one. IsLinked has also proved that the connector exists, so the next line can use it without
    // a null test.
    if (IsLinked(3))
        text.Format("%d", GetInput(3)->GetInt(NextCallId()));
    return text;
}

CString CInstVstPluginInfo::GetTargetFolder()
{
    return Text(4);
}

CString CInstVstPluginInfo::GetFourCharId()
{
    return Text(5);
}

bool CInstVstPluginInfo::GetSseSupport()
{
    CInConnector* input = GetInput(6);
    return input && input->GetBoolean(NextCallId());
}

bool CInstVstPluginInfo::IsSseSupportLinked()
{
    return IsLinked(6);
}
