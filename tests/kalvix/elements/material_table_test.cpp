// The material table: built-in entries, "material.reo" in the kalvix
// arrangement, refused files, and the choice of the current law.
#include "kalvix/elements/material.hpp"
#include "kalvix/exports.hpp"

#include "support/scratch_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace {

using kalvix::elements::ExtrusionTask;
using kalvix::elements::MaterialLaw;
using kalvix::elements::MaterialTable;
using kalvix::elements::REOLOG_DATA_INI;
using testing_support::ScratchDir;

// The target is a relative path, so the copy lands in the current directory. Each test that calls
// this constructs a ScratchDir first, and the copy has to come before the read.
void use_material_file(const std::string& fixture)
{
    // Without overwrite_existing, copy_file fails when the target exists, and some tests put a
    // second fixture over the first in the same directory.
    std::filesystem::copy_file(testing_support::data_file("kalvix/" + fixture), "material.reo",
                               std::filesystem::copy_options::overwrite_existing);
}

// Only for fixtures that the reader accepts: on a refused file REOLOG_DATA_INI ends the process
// with code 1 instead of returning.
MaterialTable table_from(const std::string& fixture)
{
    use_material_file(fixture);
    MaterialTable table;
    REOLOG_DATA_INI(table);
    return table;
}

TEST(MaterialTable, BuiltInEntriesAreSinglePrecisionConstantsWithTheThermalValuesOfEntryOne)
{
    ScratchDir dir;
    const MaterialTable table = table_from("material-none.reo");
    // The count of 8 is the built-ins alone, as this fixture adds no material.
    ASSERT_EQ(table.count, 8);
    ASSERT_EQ(table.entries.size(), 8);

    const MaterialLaw& first = table.entries(1);
    // view() includes the trailing blanks that fill the name to 25 characters; trimmed(), used
    // further down, drops them.
    EXPECT_EQ(first.law_name.view(), "ALUMINIUM, 99%           ");
    // 4.876 rounded to single precision and widened to double. Comparing with the double 4.876
    // would fail.
    EXPECT_EQ(first.law_KT, 4.875999927520752);
    EXPECT_EQ(first.law_beta, static_cast<double>(0.00396f));
    EXPECT_EQ(first.law_A, 43.0);

    const struct {
        int entry;
        const char* name;
        double A, KT, m;
    } rows[] = {
        {2, "ALUMINIUM, 99.2%", 45.9, 4.876, 0.111},  {3, "ALUMINIUM, 99.5%", 38.0, 4.876, 0.111},
        {4, "ALUMINIUM, >99%, Mn", 49.1, 4.876, 0.111}, {5, "ALUMINIUM, 99.999%", 28.4, 9.395, 0.156},
        {6, "Pb, 99.999%", 13.7, 2.199, 0.161},         {7, "Mizes", 1.0, 1.0, 0.0},
        {8, "Niuton", 1.0, 1.0, 1.0},
    };
    for (const auto& row : rows) {
        const MaterialLaw& law = table.entries(row.entry);
        SCOPED_TRACE(row.name);
        EXPECT_EQ(law.law_name.trimmed(), row.name);
        EXPECT_EQ(law.law_model, 1);
        // Narrowing to float and widening again gives the exact stored value, so EXPECT_EQ needs
        // no tolerance: 45.9 has no exact binary form and changes on the way, while 1.0 passes
        // through unchanged.
        EXPECT_EQ(law.law_A, static_cast<double>(static_cast<float>(row.A)));
        EXPECT_EQ(law.law_KT, static_cast<double>(static_cast<float>(row.KT)));
        EXPECT_EQ(law.law_m, static_cast<double>(static_cast<float>(row.m)));
        EXPECT_EQ(law.law_therm(1), 896.0);
        EXPECT_EQ(law.law_therm(2), 2000.0);
        EXPECT_EQ(law.law_therm(3), 75.0);
        EXPECT_EQ(law.law_therm_aux(2), 0.0);
        EXPECT_EQ(law.law_temp_limit, 0.0);
    }
    // Entries 2 to 4 keep the rest of entry 1's row.
    EXPECT_EQ(table.entries(4).law_n, table.entries(1).law_n);
    // Entry 6 has its own beta, unlike entries 2 to 4, which repeat entry 1's row.
    EXPECT_EQ(table.entries(6).law_beta, static_cast<double>(0.00525f));
}

TEST(MaterialTable, FileMaterialsFollowTheBuiltInsInFileOrder)
{
    ScratchDir dir;
    const MaterialTable table = table_from("material-two.reo");
    // Eight built-ins plus two from the file, so the file's materials take entries 9 and 10.
    ASSERT_EQ(table.count, 10);
    ASSERT_EQ(table.entries.size(), 10);

    const MaterialLaw& a = table.entries(9);
    EXPECT_EQ(a.law_model, 1);
    EXPECT_EQ(a.law_name.view(), "AlMgSi 0.5, billet       ");
    EXPECT_EQ(a.law_A, 52.5);
    EXPECT_EQ(a.law_KT, 4.876);  // read as a 64-bit real
    EXPECT_EQ(a.law_beta, 0.0031);
    EXPECT_EQ(a.law_Keps, 1.25);
    EXPECT_EQ(a.law_n, 0.12);
    EXPECT_EQ(a.law_Krate, 0.8);
    EXPECT_EQ(a.law_m, 0.095);
    // Each thermal value has a companion in law_therm_aux at the same index: 900.0 goes with 0.45,
    // 2700.0 with -0.2 and 180.0 with 0.01.
    EXPECT_EQ(a.law_therm(1), 900.0);
    EXPECT_EQ(a.law_therm_aux(1), 0.45);
    EXPECT_EQ(a.law_therm(2), 2700.0);
    EXPECT_EQ(a.law_therm_aux(2), -0.2);
    EXPECT_EQ(a.law_therm(3), 180.0);
    EXPECT_EQ(a.law_therm_aux(3), 0.01);
    EXPECT_EQ(a.law_temp_limit, 0.0);

    const MaterialLaw& b = table.entries(10);
    EXPECT_EQ(b.law_model, 2);
    EXPECT_EQ(b.law_name.trimmed(), "Cu, 99.9%");
    EXPECT_EQ(b.law_A, 100.0);
    EXPECT_EQ(b.law_KT, 1.5);
    EXPECT_EQ(b.law_m, 0.5);
    EXPECT_EQ(b.law_therm(2), 8900.0);
    // Model 2 read from the file carries no tabulated values, whereas the model 2 law built from a
    // host table has nodes.
    EXPECT_TRUE(b.law_tab_values.empty());
}

TEST(MaterialTable, EveryCallRebuildsTheTableFromTheFile)
{
    ScratchDir dir;
    MaterialTable table = table_from("material-two.reo");
    use_material_file("material-none.reo");
    // The same table object goes from 10 entries back to 8. A reader that appended, or left old
    // entries in place, would fail the two checks below.
    REOLOG_DATA_INI(table);
    EXPECT_EQ(table.count, 8);
    EXPECT_EQ(table.entries.size(), 8);
}

TEST(MaterialTable, RefusedFilesAreNamedAndStop)
{
    // A null fixture stands for a missing file: the loop then removes material.reo instead of
    // replacing it.
    const struct {
        const char* fixture;
        const char* message;
    } cases[] = {
        {nullptr, "material.reo: cannot open the file"},
        {"material-negative.reo", "material.reo: line 1: negative number of materials -1"},
        {"material-malformed.reo", "material.reo: line 7: expected a real for m of material 1, found 'fast'"},
        {"material-short.reo", "material.reo: file ends while reading the model code of material 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture ? c.fixture : "missing");
        ScratchDir dir;
        // The reporting form names the same fault and keeps the table it had.
        MaterialTable table = table_from("material-two.reo");
        if (c.fixture)
            use_material_file(c.fixture);
        else
            std::filesystem::remove("material.reo");
        std::string error;
        EXPECT_FALSE(kalvix::elements::read_material_table(table, error));
        // A substring search, so the error may hold more text than the message listed above.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(table.count, 10);
        EXPECT_EQ(table.entries.size(), 10);
        // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run.
        // HasSubstr matches the message literally, with no regular expression syntax to escape.
        EXPECT_EXIT(REOLOG_DATA_INI(table), testing::ExitedWithCode(1), testing::HasSubstr(c.message));
    }
}

// The task as the task defaults leave it before the law is chosen.
ExtrusionTask task_after_defaults()
{
    ExtrusionTask task;
    // Differs from the 0.0 that table entries hold, so a limit overwritten by a copied entry would
    // show.
    task.law.law_temp_limit = 1200.0;
    return task;
}

TEST(CurrentLaw, SourceZeroOrLessTakesEntryOneAndKeepsTheTemperatureLimit)
{
    ScratchDir dir;
    use_material_file("material-two.reo");
    for (const std::int32_t source : {0, -3}) {
        ExtrusionTask task = task_after_defaults();
        // Stale tabulated state, which must be gone once entry one is chosen: the model returns to
        // 1 and the values are emptied.
        task.law.law_model = 2;  // a host table of an earlier call
        task.law.law_tab_values.assign(8, 1.0);
        MaterialTable materials;
        kalvix::elements::choose_current_law(task, materials, nullptr, source, nullptr, 0.0, 0.0, 0.0);
        // The whole table is loaded, built-ins and file, although only entry one is used.
        EXPECT_EQ(materials.count, 10);
        // Both 0 and -3 end up as 1, the entry actually taken.
        EXPECT_EQ(task.material_source, 1);
        EXPECT_EQ(task.law.law_name.trimmed(), "ALUMINIUM, 99%");
        EXPECT_EQ(task.law.law_model, 1);
        EXPECT_EQ(task.law.law_KT, 4.875999927520752);
        EXPECT_EQ(task.law.law_therm(1), 896.0);
        EXPECT_EQ(task.law.law_temp_limit, 1200.0);
        EXPECT_TRUE(task.law.law_tab_values.empty());
    }
}

TEST(CurrentLaw, SourceZeroStillNeedsTheMaterialFile)
{
    ScratchDir dir;
    ExtrusionTask task = task_after_defaults();
    MaterialTable materials;
    // Entry one is built in, yet the table is read before the choice, so a missing file still ends
    // the process.
    EXPECT_EXIT(kalvix::elements::choose_current_law(task, materials, nullptr, 0, nullptr, 0.0, 0.0, 0.0),
                testing::ExitedWithCode(1), testing::HasSubstr("material.reo: cannot open the file"));
}

TEST(CurrentLaw, HostTableBuildsANamedTabulatedLawWithTheHostsThermalValues)
{
    ExtrusionTask task = task_after_defaults();
    task.material_source = 1;
    task.law.law_A = 43.0;
    // Nonzero beforehand, so the zeros checked below prove that the companions are reset.
    task.law.law_therm_aux.fill(0.7);
    const std::int32_t header[7] = {11, 12, 13, 14, 2, 2, 2};
    // Three pairs followed by eight values, 14 reals in all. This agrees with the 2, 2, 2 that
    // close the header and with a node count of 2 x 2 x 2 = 8.
    const double table[14] = {0.1, 1.0, 0.01, 10.0, 300.0, 500.0, 1, 2, 3, 4, 5, 6, 7, 8};
    MaterialTable materials;
    // The last three arguments are specific heat, conductivity and density, but law_therm stores
    // density second and conductivity third, so 210.0 and 2710.0 change places.
    kalvix::elements::choose_current_law(task, materials, header, 14, table, 910.0, 210.0, 2710.0);
    EXPECT_EQ(task.law.law_name.view(), "Brevola material db      ");
    EXPECT_EQ(task.law.law_model, 2);
    EXPECT_EQ(task.law.law_therm(1), 910.0);   // specific heat
    EXPECT_EQ(task.law.law_therm(2), 2710.0);  // density
    EXPECT_EQ(task.law.law_therm(3), 210.0);   // conductivity
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(task.law.law_therm_aux(k), 0.0);
    // The host table leaves law_A, the temperature limit and material_source as they were; the 14
    // passed as source is not stored there.
    EXPECT_EQ(task.law.law_A, 43.0);
    EXPECT_EQ(task.law.law_temp_limit, 1200.0);
    EXPECT_EQ(task.material_source, 1);
    EXPECT_EQ(task.law.law_node_count, 8);
    EXPECT_EQ(materials.count, 0);  // the material file is not read
}

}  // namespace
