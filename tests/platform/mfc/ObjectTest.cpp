/*
 * Checks that run-time class records follow the C++ bases and that deleting through a CObject
 * pointer reaches the derived destructor. The two shapes have records of their own, linked by the
 * base named in IMPLEMENT_DYNAMIC, while the third class reports its destruction through a flag.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/mfc/Object.h"

namespace {

class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNAMIC(CCircle)
};
IMPLEMENT_DYNAMIC(CCircle, CShape)

// A class without a record of its own reports CObject's, as most do.
class CPlain : public CObject {
public:
    explicit CPlain(bool* destroyed) : m_destroyed(destroyed) {}
    ~CPlain() override { *m_destroyed = true; }

private:
    // Points at a local of the test, which must outlive the object.
    bool* m_destroyed;
};

TEST(ObjectTest, RunTimeClassRecordsFollowTheBases)
{
    CCircle circle;
    const CObject& object = circle;
    EXPECT_STREQ(object.GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));
    CShape shape;
    EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CCircle)));
}

TEST(ObjectTest, DeletingThroughTheRootRunsTheDerivedDestructor)
{
    bool destroyed = false;
    std::unique_ptr<CObject> p(new CPlain(&destroyed));
    EXPECT_EQ(p->GetRuntimeClass(), RUNTIME_CLASS(CObject));
    p.reset();
    EXPECT_TRUE(destroyed);
}

} // namespace
