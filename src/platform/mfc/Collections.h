// Collections are the standard containers. These helpers give the class
// library's array operations the program relies on, with its clamping rules
// where an index comes from outside (stored data, user input).
#pragma once

#include <algorithm>
#include <vector>

#include "platform/mfc/String.h"
#include "platform/mfc/Types.h"

using CStringArray = std::vector<CString>;
using CByteArray = std::vector<BYTE>;
using CWordArray = std::vector<WORD>;
using CDWordArray = std::vector<DWORD>;
using CUIntArray = std::vector<UINT>;
using CPtrArray = std::vector<void*>;

namespace pf {

// The element count as the int the program's indices use.
template <class T>
int SizeOf(const std::vector<T>& v)
{
    return int(v.size());
}

template <class T>
bool IsValidIndex(const std::vector<T>& v, int index)
{
    return index >= 0 && size_t(index) < v.size();
}

// The element at index, or a default value when index is out of range.
template <class T>
T ElementOr(const std::vector<T>& v, int index, T fallback = T())
{
    return IsValidIndex(v, index) ? v[size_t(index)] : fallback;
}

// Inserts count copies of value before index; index is clamped to 0..size.
template <class T>
void InsertAt(std::vector<T>& v, int index, const T& value, int count = 1)
{
    if (count <= 0)
        return;
    size_t at = size_t(std::clamp(index, 0, SizeOf(v)));
    v.insert(v.begin() + std::ptrdiff_t(at), size_t(count), value);
}

// Removes count elements from index, as far as they exist; gives how many
// were removed.
template <class T>
int RemoveAt(std::vector<T>& v, int index, int count = 1)
{
    if (!IsValidIndex(v, index) || count <= 0)
        return 0;
    int n = std::min(count, SizeOf(v) - index);
    v.erase(v.begin() + index, v.begin() + index + n);
    return n;
}

// The index of the first element equal to value, or -1.
template <class T, class U>
int IndexOf(const std::vector<T>& v, const U& value)
{
    auto it = std::find(v.begin(), v.end(), value);
    return it == v.end() ? -1 : int(it - v.begin());
}

// Removes the first element equal to value; false when there is none.
template <class T, class U>
bool RemoveFirst(std::vector<T>& v, const U& value)
{
    auto it = std::find(v.begin(), v.end(), value);
    if (it == v.end())
        return false;
    v.erase(it);
    return true;
}

// Removes every element equal to value, keeping the order of the others;
// gives how many were removed.
template <class T, class U>
int RemoveEvery(std::vector<T>& v, const U& value)
{
    auto newEnd = std::remove(v.begin(), v.end(), value);
    int n = int(v.end() - newEnd);
    v.erase(newEnd, v.end());
    return n;
}

// Hands every element its position (setIndex(element, index)), after a
// removal or insertion has shifted them.
template <class T, class F>
void Renumber(std::vector<T>& v, F setIndex)
{
    for (size_t i = 0; i < v.size(); ++i)
        setIndex(v[i], int(i));
}

} // namespace pf
