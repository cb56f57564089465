/*
 * Checks how material files are read, either whole into the slots of a database or through a
 * single record that reads the name list or one chosen entry. Helpers build the file text from a
 * few test materials and compare the records read with those same materials, so both sides share
 * one numbering. A table pairs each file text with a check, and the file is written into a fresh
 * scratch directory before its check runs. The last test reads the bundled database instead and
 * holds its values to the ranges the pass solver needs.
 */
#include "vardlen/core/material_database.hpp"

#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

using vardlen::MaterialDatabase;
using vardlen::MaterialRecord;

namespace {

// Consecutive values make a shifted line show up. With first = 10, the law constants are 10 to 16,
// the material values 17 to 21 and the last value 22.
struct Material {
    std::string name;
    int law;
    double first;  // the record's values are first, first + 1, ... first + 12
};

// A record takes 15 lines: name, law and 13 values. The stream prints six significant digits by
// default, just enough for the largest values used here, 100000 to 100012; longer numbers would be
// rounded and no longer match.
std::string record_text(const Material& m)
{
    std::ostringstream s;
    s << m.name << '\n' << m.law << '\n';
    for (int k = 0; k < 13; ++k)
        s << m.first + k << '\n';
    return s.str();
}

// The file of `ms`, with a count line of its own when `count` is given.
std::string file_text(const std::vector<Material>& ms, std::optional<int> count = std::nullopt)
{
    // The count line need not agree with the records that follow, which lets a case announce 3
    // records and supply 2.
    std::string s = std::to_string(count.value_or(static_cast<int>(ms.size()))) + "\n";
    for (const Material& m : ms)
        s += record_text(m);
    return s;
}

// Material i sits at index i - 1 and its values start at 100 i, so neighbours do not overlap: 100
// to 112, then 200 to 212.
std::vector<Material> numbered(int n)
{
    std::vector<Material> ms;
    for (int i = 1; i <= n; ++i)
        ms.push_back({"Material " + std::to_string(i), i, 100.0 * i});
    return ms;
}

// The reader adds a blank to the name. The limit-strain constant is left out because whether it is
// filled depends on which read method was called.
void expect_values_of(const MaterialRecord& r, const Material& m)
{
    EXPECT_EQ(r.name, m.name + " ");
    EXPECT_EQ(r.lawCode, m.law);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(r.lawConstants[k], m.first + k);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(r.materialValues[k], m.first + 7 + k);
    EXPECT_EQ(r.lastValue, m.first + 12);
}

// The file's record count and the name list are not compared, since a read that keeps the record
// may still update the count.
void expect_defaults(const MaterialRecord& r)
{
    const MaterialRecord fresh;
    EXPECT_EQ(r.name, fresh.name);
    EXPECT_EQ(r.lawCode, fresh.lawCode);
    EXPECT_EQ(r.lawConstants, fresh.lawConstants);
    EXPECT_EQ(r.materialValues, fresh.materialValues);
    EXPECT_EQ(r.lastValue, fresh.lastValue);
    EXPECT_EQ(r.fractureConstant, fresh.fractureConstant);
}

const std::string name69(69, 'n');
// These stand at namespace scope so that the checks, lambdas without captures, can use them. Law
// 200 shows that reading takes a law code as it stands.
const Material copper{"Copper", 1, 10.0}, brass{"Brass", 3, 20.0}, steel{"Steel", 200, 30.0};

struct Case {
    const char* what;
    std::string file;  // "material.reo"; none when empty
    // The check returns void, so a failed ASSERT inside it leaves only that check and the
    // remaining cases still run.
    std::function<void()> check;
};

TEST(MaterialDatabase, ReadsGoodFilesAndRefusesDamagedOnes)
{
    const std::vector<Case> cases = {
        {"a name line of 69 characters gives those 69 and a blank", file_text({{name69, 1, 1.0}}),
         [] {
             MaterialDatabase db;
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             EXPECT_EQ(db.records[0].name, name69 + " ");
             EXPECT_EQ(db.records[0].lawCode, 1);
         }},
        {"a longer name keeps 69 characters and the values keep their lines",
         file_text({{name69 + "overlong", 3, 5.0}, copper}),
         [] {
             // The eight characters beyond the 69th have to be skipped. Left unread, they would be
             // taken for the law code and push the following values out of place, in this record
             // and in the next.
             MaterialDatabase db;
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             expect_values_of(db.records[0], {name69, 3, 5.0});
             expect_values_of(db.records[1], copper);
         }},
        {"ReadMaterialFile puts record i into slot i, takes no limit-strain constant",
         file_text({copper, brass, steel}),
         [] {
             MaterialDatabase db;
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             EXPECT_EQ(db.recordCount, 3);
             // The first record also carries the count found in the file.
             EXPECT_EQ(db.records[0].fileRecordCount, 3);
             expect_values_of(db.records[0], copper);
             expect_values_of(db.records[1], brass);
             expect_values_of(db.records[2], steel);
             // Brass has 30 as its fourth material value, so a constant still at 0.6 shows that
             // this method does not copy it.
             EXPECT_EQ(db.records[1].fractureConstant, 0.6);
             // Slot 3 is the first one past the three records read.
             expect_defaults(db.records[3]);
         }},
        {"after ReadMaterialNames the first record holds the file's last record",
         file_text({copper, brass, steel}),
         [] {
             MaterialDatabase db;
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             ASSERT_EQ(db.records[0].ReadMaterialNames(), 1);
             // The name list is gathered by reading the records one after another into the same
             // object, so copper, which the database had put here, is overwritten.
             expect_values_of(db.records[0], steel);
             EXPECT_EQ(db.records[0].fractureConstant, 0.6);
             EXPECT_EQ(db.records[0].nameList,
                       (std::vector<std::string>{"Copper ", "Brass ", "Steel "}));
         }},
        {"ReadMaterialRecord(n) ends with record n and its limit-strain constant",
         file_text({copper, brass, steel}),
         [] {
             MaterialRecord r;
             ASSERT_EQ(r.ReadMaterialRecord(2), 1);
             expect_values_of(r, brass);
             EXPECT_EQ(r.fractureConstant, brass.first + 10);  // the fourth material value
             EXPECT_EQ(r.fileRecordCount, 3);
             // Reading stops at the requested record, so the list lacks Steel although the count
             // is 3.
             EXPECT_EQ(r.nameList, (std::vector<std::string>{"Copper ", "Brass "}));
         }},
        {"ReadMaterialRecord(0) reads only the count", file_text({copper, brass}),
         [] {
             MaterialRecord r;
             EXPECT_EQ(r.ReadMaterialRecord(0), 1);
             EXPECT_EQ(r.fileRecordCount, 2);
             expect_defaults(r);
         }},
        {"ReadMaterialRecord(R + 1) returns 0 and keeps the record", file_text({copper, brass}),
         [] {
             MaterialRecord r;
             // The count is read before the request is turned down, so it is updated while the
             // record keeps its defaults.
             EXPECT_EQ(r.ReadMaterialRecord(3), 0);
             EXPECT_EQ(r.fileRecordCount, 2);
             expect_defaults(r);
         }},
        {"a missing file leaves an empty list and says so", "",
         [] {
             MaterialDatabase db;
             EXPECT_EQ(db.ReadMaterialFile(), 0);
             EXPECT_EQ(db.recordCount, 0);
             EXPECT_EQ(db.lastError, "material.reo: cannot open the file");
             EXPECT_EQ(db.records[0].ReadMaterialNames(), 0);
             EXPECT_EQ(db.records[0].ReadMaterialRecord(1), 0);
             expect_defaults(db.records[0]);
         }},
        {"more than 1000 records are refused", file_text({copper}, 1001),
         [] {
             MaterialDatabase db;
             // Only one record follows the count line. A message about the limit, and not about a
             // file that ends early, shows that the count is checked before the records are read.
             EXPECT_EQ(db.ReadMaterialFile(), 0);
             EXPECT_EQ(db.recordCount, 0);
             EXPECT_EQ(db.lastError,
                       "material.reo: 1001 records, more than the 1000 materials the database can hold");
         }},
        {"1000 records are read", file_text(numbered(1000)),
         [] {
             MaterialDatabase db;
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             // The limit of 1000 is inclusive, and the last record lands in slot 999.
             expect_values_of(db.records[999], {"Material 1000", 1000, 100000.0});
         }},
        {"more than 75 names are refused by the name list", file_text(numbered(76)),
         [] {
             MaterialDatabase db;
             // 76 records are well within the database's limit; only the name list is held to 75.
             ASSERT_EQ(db.ReadMaterialFile(), 1);
             EXPECT_EQ(db.records[0].ReadMaterialNames(), 0);
             EXPECT_EQ(db.records[0].lastError,
                       "material.reo: 76 records, more than the 75 names the material list can hold");
             EXPECT_TRUE(db.records[0].nameList.empty());
             MaterialRecord r;
             // The limit applies to the number asked for, not to the file's count: 76 is refused
             // although that record exists, while 75 can be read from the same file.
             EXPECT_EQ(r.ReadMaterialRecord(76), 0);
             ASSERT_EQ(r.ReadMaterialRecord(75), 1);
             expect_values_of(r, {"Material 75", 75, 7500.0});
         }},
        {"a file that ends inside a record is refused and changes nothing",
         file_text({copper, brass}, 3),
         [] {
             MaterialDatabase db;
             EXPECT_EQ(db.ReadMaterialFile(), 0);
             EXPECT_EQ(db.lastError, "material.reo: the file ends in record 3 of 3");
             EXPECT_EQ(db.recordCount, 0);
             // Copper and brass were complete in the file, yet slot 0 keeps its defaults: a
             // database read takes effect as a whole or not at all.
             expect_defaults(db.records[0]);
             MaterialRecord r;
             EXPECT_EQ(r.ReadMaterialNames(), 0);
             expect_defaults(r);
             // A read of one record never gets to the missing third, so the same damaged file
             // still serves it.
             ASSERT_EQ(r.ReadMaterialRecord(2), 1);  // records 1 and 2 are whole
             expect_values_of(r, brass);
         }},
        {"a negative count is refused", file_text({}, -2),
         [] {
             MaterialDatabase db;
             EXPECT_EQ(db.ReadMaterialFile(), 0);
             EXPECT_EQ(db.lastError, "material.reo: the record count -2 is negative");
         }},
        {"lines ending in CR LF and values that are no number",
         "1\r\nWindows steel\r\n1\r\n2.5\r\nabc\r\n" + std::string("7\r\n") + "1e3\r\n" +
             "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0.25\r\n0\r\n0\r\n",
         [] {
             MaterialRecord r;
             ASSERT_EQ(r.ReadMaterialRecord(1), 1);
             // The carriage return must not stay in the name, where it would stand before the
             // added blank.
             EXPECT_EQ(r.name, "Windows steel ");
             EXPECT_EQ(r.lawConstants[0], 2.5);
             // Text that is no number gives 0 and uses up only its own line, so the 7 after it
             // still lands in the next constant.
             EXPECT_EQ(r.lawConstants[1], 0.0);
             EXPECT_EQ(r.lawConstants[2], 7.0);
             EXPECT_EQ(r.lawConstants[3], 1000.0);
             // The 0.25 is the eleventh value: seven law constants come first, then it is the
             // fourth material value.
             EXPECT_EQ(r.fractureConstant, 0.25);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::ScratchDir dir;
        // Binary mode keeps the line ends as written; text mode on Windows would turn each LF into
        // CR LF and alter the case that tests them.
        if (!c.file.empty())
            std::ofstream("material.reo", std::ios::binary) << c.file;
        c.check();
    }
}

TEST(MaterialDatabase, BundledDatabaseStartsWithTheBuiltInDefault)
{
    MaterialDatabase db;
    // The database reads from the path held by its first record, so the path is set there and
    // before the read.
    db.records[0].filePath = EXAMPLES_DIR "/material.reo";
    ASSERT_EQ(db.ReadMaterialFile(), 1) << db.lastError;
    ASSERT_GE(db.recordCount, 5);

    const MaterialRecord builtin;
    EXPECT_EQ(db.records[0].name, builtin.name + " ");
    EXPECT_EQ(db.records[0].lawCode, 1);
    EXPECT_EQ(db.records[0].lawConstants, builtin.lawConstants);
    // The built-in constant is compared with the fourth material value because a database read
    // leaves fractureConstant itself alone.
    EXPECT_EQ(db.records[0].materialValues[3], builtin.fractureConstant);

    for (int i = 0; i < db.recordCount; ++i) {
        const MaterialRecord& r = db.records[i];
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.lawCode == 1 || r.lawCode == 3);
        // Specific heat, density and conductivity must be physical: the pass
        // solver divides by them.
        EXPECT_GT(r.materialValues[0], 100.0);
        EXPECT_GT(r.materialValues[1], 1000.0);
        EXPECT_GT(r.materialValues[2], 10.0);
        // The fourth value is both the limit-strain constant and a slope of the
        // specific heat: a few tenths.
        EXPECT_GT(r.materialValues[3], 0.1);
        EXPECT_LT(r.materialValues[3], 1.0);
    }

    // The last entry has only its first law constant set. The count checked above ensures that
    // this index exists.
    const MaterialRecord& test = db.records[db.recordCount - 1];
    EXPECT_EQ(test.lawCode, 3);
    EXPECT_EQ(test.lawConstants, (std::array<double, 7>{100.0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
