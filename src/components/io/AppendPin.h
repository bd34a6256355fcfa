// Pins that the plug-in components grow at run time.
#pragma once

#include <vector>

#include "core/graph/InConnector.h"
#include "core/graph/OutConnector.h"
#include "platform/mfc/Types.h"

class CInstBase;

namespace pf::io {

// Appends a new connector (CInConnector or COutConnector) of `type` at pin
// cell (x, y) to the owner's `pins`, numbered by its position there. [gui]
template <class Connector>
Connector* AppendPin(CInstBase* owner, std::vector<Connector*>& pins, int x, int y, int type)
{
    auto* pin = new Connector(owner, x, y, type);
    pin->SetType(type);
    pin->m_index = BYTE(pins.size());
    pins.push_back(pin);
    return pin;
}

} // namespace pf::io
