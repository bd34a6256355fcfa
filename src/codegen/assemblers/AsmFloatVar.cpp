/*
 * Sets a constant's name and value, leaving m_offset at -1.
 */
#include "codegen/assemblers/AsmFloatVar.h"

CAsmFloatVar::CAsmFloatVar(const CString& name, float value) : m_name(name), m_value(value)
{ }

CAsmFloatVar::~CAsmFloatVar() = default;
