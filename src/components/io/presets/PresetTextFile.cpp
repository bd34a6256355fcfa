/*
 * Connects the preset table code to the graph. A trigger on input 1 or 2 pulls the path and the
 * options from the other inputs, finds the parameters through output 0, and then either writes the
 * table through a replacement file or parses a file that has been read into memory as a whole. The
 * options are pulled again on each run, and the names of a load stay in a member until output 1 is
 * asked for them.
 */
#include "components/io/presets/PresetTextFile.h"

#include <sys/stat.h>

#include "components/io/midi/ProgramChange.h"
#include "components/io/plugins/VstParameters.h"
#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "components/shared/CommaList.h"
#include "engine/Synth.h"
#include "platform/mfc/WholeFile.h"

CInstPresetTextFile::CInstPresetTextFile(
    CSynthBase* root, CInstModuleBase* parent, const CSymbol* symbol, BYTE gridX, BYTE gridY)
    : CInstBase(root, parent, symbol, gridX, gridY)
{ }

CString CInstPresetTextFile::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == 1 ? m_loadedNames : CString();
}

void CInstPresetTextFile::L2R_TriggerId(int stamp, short index)
{
    // A trigger that arrives while the component is held back is dropped, not kept for later.
    if (IsHeldBack())
        return;
    if (index == 1)
        Save(stamp);
    else if (index == 2)
        Load(stamp);
}

CString CInstPresetTextFile::GetTypeName()
{
    return "Preset Text File";
}

CString CInstPresetTextFile::GetHelpText()
{
    return "Allows you to save preset data to or load data from a text file";
}

bool CInstPresetTextFile::TriggerOnNewLink(short /*inIndex*/)
{
    return false;
}

void CInstPresetTextFile::Save(int stamp)
{
    const CString path = PullString(0, NextCallId());
    // Opened before anything is announced: a schematic that acts on "before"
    // (a mute, say) must also get its "after".
    pf::FileReplacement file;
    std::string reason;
    if (!file.Open(path, reason))
        return;
    const std::vector<pf::presets::PresetTarget*> targets = CollectTargets();
    m_saveNames.clear();
    // Without a link the list stays empty and the table falls back to numbers as headings.
    // SplitCommaList keeps white space before a separator, so "Lead ,Pad" needs the Trim to give
    // "Lead" and "Pad".
    if (IsLinked(5)) {
        CStringArray names;
        SplitCommaList(PullString(5, stamp), names, ",");
        for (CString& name : names)
            m_saveNames.push_back(name.Trim());
    }
    m_ordering = PullBoolean(4, stamp);
    if (!pf::presets::AnyStoresInPresets(targets)) {
        // A new path still gets its (empty) file; an existing one is kept.
        struct stat info { };
        if (::stat(path, &info) != 0)
            file.Commit(std::string(), reason);
        return;
    }
    m_currentProgramOnly = PullBoolean(3, stamp);
    Fire(2, NextCallId());
    std::vector<std::string> saveNames;
    for (const CString& name : m_saveNames)
        saveNames.push_back(name.std());
    // The flags are BYTE members; comparing them with 0 gives the bool that the braces need, since
    // list initialization rejects narrowing.
    const std::string table
        = pf::presets::WritePresetTable(targets, {m_currentProgramOnly != 0, m_ordering != 0}, saveNames);
    if (file.Commit(table, reason))
        Fire(3, NextCallId());
}

void CInstPresetTextFile::Load(int stamp)
{
    const CString path = PullString(0, NextCallId());
    std::string bytes;
    // The bytes are complete before the engine is held or an output fires, so a failed read has no
    // effect at all.
    if (!pf::ReadRegularFile(path, kMaxFileBytes, bytes))
        return;
    {
        pf::io::ProgramChangeScope hold(dynamic_cast<CSynth*>(GetRoot()));
        Fire(2, NextCallId());
        m_ordering = PullBoolean(4, stamp);
        m_currentProgramOnly = PullBoolean(3, stamp);
        const pf::presets::PresetLoad load = pf::presets::ReadPresetFile(
            bytes, CollectTargets(), {m_currentProgramOnly != 0, m_ordering != 0});
        m_tableLayout = load.tableLayout;
        m_fileHasOrdering = load.fileHasOrdering;
        m_programCount = load.programCount;
        // When the header was not reached, the names of the previous load stay. New names are
        // stored before output 1 fires, because whatever it triggers may ask R2L_GetString for
        // them.
        if (load.loadedNames) {
            m_loadedNames = CString(*load.loadedNames);
            if (!m_loadedNames.IsEmpty())
                Fire(1, stamp);
        }
    }
    // After the engine runs again, so that what follows sees it whole.
    Fire(3, NextCallId());
}

std::vector<pf::presets::PresetTarget*> CInstPresetTextFile::CollectTargets()
{
    CInstPtrArray found;
    if (COutConnector* output = GetOutput(0))
        output->GetPresetInsts(&found);
    // The order of found becomes the row order of a saved table and decides which of two equal
    // names a load fills. Instances that are not VST parameters fall out at the cast. The pointers
    // are borrowed for one run.
    std::vector<pf::presets::PresetTarget*> targets;
    for (CInstBase* inst : found)
        if (auto* parameter = dynamic_cast<CInstVstParamBase*>(inst))
            targets.push_back(parameter);
    return targets;
}

CString CInstPresetTextFile::PullString(int input, int stamp)
{
    // A missing connector reads as empty text here and as false in PullBoolean.
    CInConnector* connector = GetInput(input);
    return connector ? connector->GetString(stamp, 0) : CString();
}

bool CInstPresetTextFile::PullBoolean(int input, int stamp)
{
    CInConnector* connector = GetInput(input);
    return connector && connector->GetBoolean(stamp);
}

bool CInstPresetTextFile::IsLinked(int input) const
{
    CInConnector* connector = GetInput(input);
    return connector && connector->GetLinkCount() > 0;
}

void CInstPresetTextFile::Fire(int output, int stamp)
{
    if (COutConnector* connector = GetOutput(output))
        connector->SendTrigger(stamp);
}
