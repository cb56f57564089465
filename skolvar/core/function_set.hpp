// The result functions of the loaded workpiece: one named scalar field per
// function over the workpiece's vertices, with its minimum and maximum.
#pragma once

#include <string>
#include <vector>

namespace skolvar {

class CFunction {
public:
    CFunction() = default;
    virtual ~CFunction() = default;

    // Keeps the count and name and zeroes the values, for count >= 2 and a
    // non-empty name only; otherwise the function stays uninitialised.
    void Init(int count, const std::string& name);
    bool IsInitialised() const { return m_initialised; }

    // Stores a value; storing the last one recomputes the minimum and maximum.
    void SetValue(int index, float value);
    float GetValue(int index) const;
    float GetMin() const { return m_initialised ? m_min : 0.0f; }
    float GetMax() const { return m_initialised ? m_max : 0.0f; }
    std::string GetName() const { return m_initialised ? m_name : std::string(); }

private:
    bool m_initialised = false;
    int m_count = 0;
    std::vector<float> m_values;
    float m_min = 0, m_max = 0;
    std::string m_name;
};

class CFunctionSet {
public:
    CFunctionSet() = default;
    virtual ~CFunctionSet() = default;

    // Creates `function_count` functions of `value_count` values named by
    // `names`; does nothing for a negative function count, fewer than 2 values
    // or no names.  A second Init replaces the functions.
    void Init(int function_count, const std::vector<std::string>* names, int value_count);

    int GetCount() const { return m_initialised ? m_value_count : -1; }
    int GetFunctionCount() const { return m_initialised ? m_function_count : 0; }
    const CFunction& GetFunction(int i) const { return m_functions[i]; }

    float GetMinByName(const std::string& name) const;
    float GetMaxByName(const std::string& name) const;
    // values[i] goes to function i.
    void SetVertexValues(int vertex, const float* values);
    float GetValueByName(const std::string& name, int vertex) const;

private:
    const CFunction* find(const std::string& name) const;

    int m_value_count = 0;
    int m_function_count = 0;
    bool m_initialised = false;
    std::vector<CFunction> m_functions;
};

}  // namespace skolvar
