#pragma once
// Components and links made in a module as the editor makes them, for the
// schematics tests build through the graph API.
#include <gtest/gtest.h>

#include "core/graph/InConnector.h"
#include "core/graph/Link.h"
#include "core/graph/OutConnector.h"
#include "core/module/ComponentFactory.h"
#include "core/module/InstCustom.h"

namespace pf_test {

// A component of the factory at a grid position in the module's content.
inline CInstBase* Add(CInstCustom& module, short typeId, int x = 2, int y = 2)
{
    CInstBase* inst = CreateInst(module.GetRoot(), &module, typeId, BYTE(x), BYTE(y));
    EXPECT_NE(inst, nullptr) << typeId;
    if (inst)
        module.AddContentInst(inst);
    return inst;
}

// A link inside the module, both connectors told, as the editor links.
inline void Link(CInstCustom& module, CInstBase* from, int out, CInstBase* to, int in)
{
    CLink* link = module.CreateLink(from, to, out, in);
    ASSERT_NE(link, nullptr);
    link->GetStart()->LinksChanged();
    link->GetEnd()->OnLinksChanged();
}

} // namespace pf_test
