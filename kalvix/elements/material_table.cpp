// The material table and the choice of the current law.
#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"

#include "platform/f32.hpp"
#include "platform/fatal.hpp"
#include "platform/list_reader.hpp"

#include <array>
#include <string>
#include <vector>

namespace kalvix::elements {

using platform::f32;

namespace {

// One built-in row: name and the seven constants of the analytic law.
struct BuiltinRow {
    const char* name;
    double A, KT, beta, Keps, n, Krate, m;
};

// Entries 2 to 4 change only the name and A; 5 to 8 the whole row.
constexpr std::array<BuiltinRow, builtin_material_count> builtin_rows{{
    {"ALUMINIUM, 99%", 43.0, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111},
    {"ALUMINIUM, 99.2%", 45.9, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111},
    {"ALUMINIUM, 99.5%", 38.0, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111},
    {"ALUMINIUM, >99%, Mn", 49.1, 4.876, 0.00396, 1.49, 0.173, 0.775, 0.111},
    {"ALUMINIUM, 99.999%", 28.4, 9.395, 0.0056, 1.098, 0.041, 0.698, 0.156},
    {"Pb, 99.999%", 13.7, 2.199, 0.00525, 1.144, 0.058, 0.69, 0.161},
    {"Mizes", 1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0},
    {"Niuton", 1.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0},
}};

void set_constants(MaterialLaw& law, const BuiltinRow& row)
{
    // The rounding applies to the built-in rows only; read_material stores what the reader
    // returns, so the same decimal in the file can give a slightly different law.
    law.law_A = f32(row.A);
    law.law_KT = f32(row.KT);
    law.law_beta = f32(row.beta);
    law.law_Keps = f32(row.Keps);
    law.law_n = f32(row.n);
    law.law_Krate = f32(row.Krate);
    law.law_m = f32(row.m);
}

// The nine item groups of one material of "material.reo".
void read_material(platform::ListReader& in, std::int32_t number, MaterialLaw& law)
{
    // Builds the label of a value for the reader's messages, such as "the density of material 3".
    const auto of = [number](const char* what) { return std::string(what) + " of material " + std::to_string(number); };
    const std::int32_t model = in.i32(of("the model code"));
    // Each end_statement closes one group of the file, so its place among the reads defines the
    // line layout; moving one shifts where the later values are looked for.
    in.end_statement();
    // The model is stored in 8 bits. Without this check a code of 257 would narrow to 1 and pass
    // as the analytic law.
    if (model < -128 || model > 127)
        in.fail(of("the model code") + " " + std::to_string(model) + " does not fit in 8 bits");
    law.law_model = static_cast<std::int8_t>(model);
    law.law_name = in.text(of("the name"));
    in.end_statement();
    law.law_A = in.r8(of("A"));
    in.end_statement();
    law.law_KT = in.r8(of("K_T"));
    law.law_beta = in.r8(of("beta"));
    in.end_statement();
    law.law_Keps = in.r8(of("K_eps"));
    law.law_n = in.r8(of("n"));
    in.end_statement();
    law.law_Krate = in.r8(of("K_rate"));
    law.law_m = in.r8(of("m"));
    in.end_statement();
    // The order fixes the slots of law_therm: 1 specific heat, 2 density, 3 conductivity.
    // fill_builtin_materials and choose_current_law use the same slots.
    static constexpr std::array<const char*, 3> constant{"the specific heat", "the density", "the conductivity"};
    static constexpr std::array<const char*, 3> slope{"the specific heat slope", "the density slope",
                                                      "the conductivity slope"};
    for (std::size_t k = 0; k < 3; ++k) {
        law.law_therm(static_cast<std::ptrdiff_t>(k + 1)) = in.r8(of(constant[k]));
        law.law_therm_aux(static_cast<std::ptrdiff_t>(k + 1)) = in.r8(of(slope[k]));
        in.end_statement();
    }
}

}  // namespace

void fill_builtin_materials(MaterialTable& table)
{
    MaterialLaw& first = table.entries(1);
    first.law_name = builtin_rows[0].name;
    first.law_model = 1;
    set_constants(first, builtin_rows[0]);
    first.law_therm(1) = 896.0;
    first.law_therm(2) = 2000.0;
    first.law_therm(3) = 75.0;
    first.law_therm_aux.fill(0.0);
    for (std::int32_t e = 2; e <= builtin_material_count; ++e) {
        const BuiltinRow& row = builtin_rows[static_cast<std::size_t>(e - 1)];
        MaterialLaw& law = table.entries(e);
        // Copies the whole law, so the thermal constants and slopes set once in entry 1 pass down
        // to entry 8. The entries must therefore be filled in ascending order.
        law = table.entries(e - 1);
        law.law_name = row.name;
        // Rows 2 to 4 repeat the other six constants of row 1, so A is enough. A different value
        // typed there for another constant would have no effect.
        if (e <= 4) {
            law.law_A = f32(row.A);
        } else {
            law.law_model = 1;
            set_constants(law, row);
        }
    }
}

bool read_material_table(MaterialTable& table, std::string& error)
{
    // With the flag setting, errors are collected in the reader and tested through ok(), which
    // lets this function return false with the message.
    platform::ListReader in(material_file, platform::OnError::flag);
    const std::int32_t n = in.i32("the number of materials");
    in.end_statement();
    // ok() comes first so that a count that failed to read is not judged as a number.
    if (in.ok() && n < 0)
        in.fail("negative number of materials " + std::to_string(n));
    // The file materials grow as they are read: a count beyond the file
    // costs no storage.
    std::vector<MaterialLaw> file_materials;
    // Stops at the first failure. A law left incomplete by it may still be appended, but the test
    // after the loop returns before the list is used. A count of 0 leaves just the built-in
    // materials.
    for (std::int32_t k = 1; k <= n && in.ok(); ++k) {
        MaterialLaw law;
        read_material(in, k, law);
        file_materials.push_back(law);
    }
    if (!in.ok()) {
        error = in.error();
        return false;
    }
    MaterialTable read;
    // With 3 materials in the file the table has 11 entries, and the file's materials become 9 to
    // 11.
    read.count = builtin_material_count + n;
    read.entries.assign(read.count);
    for (std::int32_t k = 1; k <= n; ++k)
        read.entries(builtin_material_count + k) = file_materials[static_cast<std::size_t>(k - 1)];
    fill_builtin_materials(read);
    // The caller's table is replaced only here, once everything has been read, so no failure above
    // can leave it half filled.
    table = std::move(read);
    return true;
}

void REOLOG_DATA_INI(MaterialTable& table)
{
    platform::guarded_entry("REOLOG_DATA_INI", [&] {
        std::string error;
        if (!read_material_table(table, error))
            platform::fatal_stop(error);
    });
}

void choose_current_law(ExtrusionTask& task, MaterialTable& materials, const std::int32_t* header,
                        std::int32_t source, const double* host_table, double specific_heat,
                        double conductivity, double density)
{
    MaterialLaw& law = task.law;
    if (source <= 0) {
        // Reads the database again on each call that takes this branch, although entry 1, a
        // built-in material, is the one used.
        REOLOG_DATA_INI(materials);
        task.material_source = 1;
        // Saved first because the assignment of the whole law below overwrites the limit.
        const double temp_limit = law.law_temp_limit;
        law = materials.entries(1);
        law.law_temp_limit = temp_limit;
        return;
    }
    law.law_name = host_material_name;
    law.law_therm(1) = specific_heat;
    // The slots do not follow the parameter order: density goes to 2 and conductivity to 3.
    law.law_therm(2) = density;
    law.law_therm(3) = conductivity;
    law.law_therm_aux.fill(0.0);
    REOLOG_TABLE_INI(law, header, source, host_table);
}

}  // namespace kalvix::elements
