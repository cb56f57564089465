/*
 * Holds named value arrays, one per result function, filled vertex by vertex and looked up by
 * name. CFunctionSet::Init must come first; SetVertexValues then spreads a vertex's values over
 * the functions. The minimum and maximum become valid when the last vertex is stored, so vertices
 * should be filled in ascending order. Queries on an uninitialised function, an unknown name or a
 * bad index give 0.
 */
#include "skolvar/core/function_set.hpp"

#include "skolvar/core/messages.hpp"

#include <algorithm>
#include <new>

namespace skolvar {

void CFunction::Init(int count, const std::string& name)
{
    // Cleared first, so a rejected or failed Init leaves the function answering with zeros and an
    // empty name, even if it was set up before.
    m_initialised = false;
    if (count < 2 || name.empty())
        return;
    try {
        m_values.assign(static_cast<std::size_t>(count), 0.0f);
    } catch (const std::bad_alloc&) {
        m_values.clear();
        show_message("Error in CFunction::Init ");
        return;
    }
    m_count = count;
    m_name = name;
    m_min = m_max = 0;
    m_initialised = true;
}

void CFunction::SetValue(int index, float value)
{
    if (!m_initialised || index < 0 || index >= m_count)
        return;
    m_values[index] = value;
    // The scan waits for the last index to avoid a pass per value. Storing 4, 1, 2 leaves both
    // limits at 0 until the 2 arrives, then gives 1 and 4; changing an earlier value afterwards
    // does not update them.
    if (index == m_count - 1) {
        m_min = m_max = m_values[0];
        for (const float v : m_values) {
            m_min = std::min(m_min, v);
            m_max = std::max(m_max, v);
        }
    }
}

float CFunction::GetValue(int index) const
{
    if (!m_initialised || index < 0 || index >= m_count)
        return 0.0f;
    return m_values[index];
}

void CFunctionSet::Init(int function_count, const std::vector<std::string>* names, int value_count)
{
    // Rejected arguments leave an existing set as it was.
    if (function_count < 0 || value_count < 2 || !names)
        return;
    m_value_count = value_count;
    m_function_count = function_count;
    m_functions.assign(static_cast<std::size_t>(function_count), CFunction());
    // A function without a name gets an empty one, which CFunction::Init refuses; it keeps its
    // position but ignores values and is skipped by find.
    for (int i = 0; i < function_count; ++i)
        m_functions[i].Init(value_count, i < static_cast<int>(names->size()) ? (*names)[i] : std::string());
    m_initialised = true;
}

// The first match wins when names repeat. The pointer refers into m_functions and does not survive
// another Init.
const CFunction* CFunctionSet::find(const std::string& name) const
{
    if (!m_initialised)
        return nullptr;
    for (const CFunction& f : m_functions)
        if (f.IsInitialised() && f.GetName() == name)
            return &f;
    return nullptr;
}

float CFunctionSet::GetMinByName(const std::string& name) const
{
    const CFunction* f = find(name);
    return f ? f->GetMin() : 0.0f;
}

float CFunctionSet::GetMaxByName(const std::string& name) const
{
    const CFunction* f = find(name);
    return f ? f->GetMax() : 0.0f;
}

void CFunctionSet::SetVertexValues(int vertex, const float* values)
{
    if (!m_initialised || vertex < 0 || vertex >= m_value_count)
        return;
    // `values` must hold m_function_count floats, including those for unnamed functions.
    for (int i = 0; i < m_function_count; ++i)
        m_functions[i].SetValue(vertex, values[i]);
}

float CFunctionSet::GetValueByName(const std::string& name, int vertex) const
{
    if (!m_initialised || vertex < 0 || vertex >= m_value_count)
        return 0.0f;
    const CFunction* f = find(name);
    return f ? f->GetValue(vertex) : 0.0f;
}

}  // namespace skolvar
