/*
 * Turns each View trigger and repaint request into one line of text, and sends a trigger on output
 * 1 after every change.
 */
#include "components/data/system/MessageLog.h"

#include "platform/mfc/Numbers.h"

void CInstMessageLog::Append(const std::string& line)
{
    m_log += line;
}

CString CInstMessageLog::R2L_GetString(int /*stamp*/, short index, int /*mode*/)
{
    return index == 1 ? m_log : CString();
}

void CInstMessageLog::R2L_Invalidate(int stamp, short index)
{
    if (index != 0)
        return;
    Append(pf::FormatC("R2L_Invalidate(%d,%d)\r\n", stamp, 0));
    m_outputs[1]->SendTrigger(stamp);
}

void CInstMessageLog::L2R_TriggerId(int stamp, short index)
{
    switch (index) {
    case 0:
        // Logged before output 0 is triggered, so this line precedes whatever the components below
        // cause to be logged; stamp 7 gives "L2R_Trigger(7,0)".
        Append(pf::FormatC("L2R_Trigger(%d,%d)\r\n", stamp, 0));
        m_outputs[0]->SendTrigger(stamp);
        m_outputs[1]->SendTrigger(stamp);
        return;
    case 1:
        m_log.Empty();
        m_outputs[1]->SendTrigger(stamp);
        return;
    default:
        return;
    }
}
