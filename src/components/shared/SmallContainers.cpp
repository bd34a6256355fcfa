/*
 * Allocates zeroed storage; m_count must stay declared before m_storage, whose size is read from
 * it.
 */
#include "components/shared/SmallContainers.h"

#include <algorithm>

CFloatBuffer::CFloatBuffer(int count)
    : m_count(std::max(count, 1)), m_storage(new float[size_t(m_count)]())
{
    m_pData = m_storage.get();
}

// A count of -3 becomes 0: m_pData is then non-null but has no element to read.
CPointBuffer::CPointBuffer(int count)
    : m_count(std::max(count, 0)), m_storage(new Point[size_t(m_count)]())
{
    m_pData = m_storage.get();
}
