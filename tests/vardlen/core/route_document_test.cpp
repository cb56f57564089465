/*
 * Checks the route document that PassCalculation writes and reads: a header, then 20 pass records
 * of fixed length. One test compares a freshly constructed object's file with literal offsets,
 * which catches a layout change that writer and reader share and a round trip would miss. The
 * others start from fill_stored_members, write a document, and then read it back, damage its bytes
 * or make the next write fail. WriteDocument and ReadDocument take their file from documentPath
 * and return 1 or 0, with the reason for a failure in lastError. Files have bare relative names,
 * so each test sets up its ScratchDir before it touches any.
 */
#include "vardlen/core/pass_calculation.hpp"

#include "mesh_fixture.hpp"
#include "support/file_size_limit.hpp"
#include "support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::read_bytes;
using vardlen::PassCalculation;
using vardlen_test::i32_at;
using vardlen_test::r8_at;

namespace {

// The fixed fields take 180 bytes and the name field 70, so this holds only for a name field of
// full length; a shorter one moves every pass record forward.
constexpr std::size_t kHeader = 250;
// 23 reals and 3 four-byte integers make 196 bytes, and 12 correction points of two reals each add
// 192.
constexpr std::size_t kRecord = 388;

// Passes count from 1 here, as in the error messages, while the arrays count from 0: pass 1 starts
// at 250, pass 2 at 638 and pass 20 at 7622. A k of 0 would wrap round to a huge offset.
std::size_t pass_at(int k) { return kHeader + kRecord * static_cast<std::size_t>(k - 1); }

TEST(RouteDocument, StartUpStateIsWrittenWithItsDefaultsAtTheirOffsets)
{
    testing_support::ScratchDir dir;
    auto calc = std::make_unique<PassCalculation>();
    calc->documentPath = "start.mvp";
    ASSERT_EQ(calc->WriteDocument(), 1);

    const std::string doc = read_bytes("start.mvp");
    // 250 + 20 * 388 = 8010. The check is an ASSERT because the fixed offsets below are only worth
    // reading in a document of full length.
    ASSERT_EQ(doc.size(), 8010u);
    EXPECT_EQ(i32_at(doc, 0), 0);  // spare word
    // Seven reals fill bytes 4 to 59, straight after the four-byte word, with no padding to a
    // multiple of 8.
    for (std::size_t at = 4; at < 60; at += 8)
        EXPECT_EQ(r8_at(doc, at), 0.0) << "header offset " << at;
    EXPECT_EQ(i32_at(doc, 60), 0);  // spare word
    EXPECT_EQ(i32_at(doc, 64), 0);  // material index
    EXPECT_EQ(i32_at(doc, 68), 1);  // law code
    const double constants[7] = {13.7, 2.199, 0.00525, 1.144, 0.058, 0.69, 0.161};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(r8_at(doc, 72 + 8 * k), constants[k]);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(r8_at(doc, 128 + 8 * k), 0.0);
    // The stored length is that of the field, not of the text: the 11 characters of the default
    // name are followed by 59 zero bytes.
    EXPECT_EQ(i32_at(doc, 176), 70);
    EXPECT_EQ(doc.substr(180, 70), std::string("Pb, 99.999%") + std::string(59, '\0'));

    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE("pass " + std::to_string(k));
        const std::size_t p = pass_at(k);
        EXPECT_EQ(r8_at(doc, p + 0), 4000.0);  // heat-transfer coefficient
        EXPECT_EQ(r8_at(doc, p + 8), 150.0);   // die temperature
        // Offsets 16 to 112 hold 13 reals, which with the two above make the 15 in front of the
        // integers at 120 and 124.
        for (std::size_t at = 16; at < 120; at += 8)
            EXPECT_EQ(r8_at(doc, p + at), 0.0) << "record offset " << at;
        EXPECT_EQ(i32_at(doc, p + 120), 0);
        EXPECT_EQ(i32_at(doc, p + 124), 0);
        for (std::size_t at = 128; at < 192; at += 8)
            EXPECT_EQ(r8_at(doc, p + at), 0.0) << "record offset " << at;
        // A new pass already counts all 12 correction points, although each of them is still zero.
        EXPECT_EQ(i32_at(doc, p + 192), 12);  // die correction points
        // 24 reals run to the end of the record, two for each of the 12 points.
        for (std::size_t at = 196; at < kRecord; at += 8)
            EXPECT_EQ(r8_at(doc, p + at), 0.0) << "record offset " << at;
    }
}

// Fills every stored member with a value of its own, among them values whose
// bits a careless copy would lose.
// The reals of a pass and of its results that route documents store.
constexpr double vardlen::PassData::*kStoredPassValues[] = {
    &vardlen::PassData::heatTransferCoefficient, &vardlen::PassData::dieTemperature,
    &vardlen::PassData::spareValue1,             &vardlen::PassData::elongation,
    &vardlen::PassData::entryDiameter,           &vardlen::PassData::exitDiameter,
    &vardlen::PassData::friction,                &vardlen::PassData::coneLength,
    &vardlen::PassData::entryZoneLength,         &vardlen::PassData::bearingLength,
    &vardlen::PassData::spareValue2,             &vardlen::PassData::dieAngle,
    &vardlen::PassData::wireTemperature,         &vardlen::PassData::drawingSpeed,
    &vardlen::PassData::spareValue3,             &vardlen::PassData::spareValue4,
    &vardlen::PassData::spareValue5};
// These 6 and the 17 of the list above are the 23 reals of a record outside the die correction.
// Filling and comparing both walk these lists, so a stored real that is missing here goes
// untested.
constexpr double vardlen::PassResults::*kStoredResults[] = {
    &vardlen::PassResults::meanExitTemperature, &vardlen::PassResults::radialForce,
    &vardlen::PassResults::contactStress,       &vardlen::PassResults::drawingForce,
    &vardlen::PassResults::drawingStress,       &vardlen::PassResults::strength};

// Expects a newly constructed object. The values serve to tell the members apart and are no route
// that could be calculated.
void fill_stored_members(PassCalculation& c)
{
    // Steps of 1/8 are exact in binary, so the values 1.125, 1.25, 1.375 and so on never repeat,
    // and two members swapped in the file show up as a difference.
    double next = 1.0;
    const auto v = [&next] { return next += 0.125; };
    c.spareWord1 = -7;
    c.spareWord2 = 0x12345678;
    c.finalDiameter = v();
    c.initialDiameter = v();
    c.dieOuterDiameter = v();
    // Negative zero equals 0.0 under ==, so only a comparison of the bits notices a lost sign.
    c.dieFaceDiameter = -0.0;
    // The smallest subnormal becomes zero wherever subnormals are flushed.
    c.dieReliefDiameter = std::numeric_limits<double>::denorm_min();
    c.dieInletLength = std::bit_cast<double>(0x7ff8dead0000beefull);  // a NaN with a payload
    c.dieReliefLength = v();
    c.materialIndex = 3;
    c.currentMaterial.lawCode = 201;
    for (double& x : c.currentMaterial.lawConstants)
        x = v();
    for (double& x : c.currentMaterial.materialValues)
        x = v();
    c.currentMaterial.lastValue = v();
    // The name fills all 70 bytes and ends in a blank, so there is no zero byte to mark its end,
    // and a reader that trimmed blanks would return 69 characters.
    c.currentMaterial.name = std::string(69, 'm').append(1, ' ');
    for (int i = 0; i < 20; ++i) {
        for (const auto field : kStoredPassValues)
            c.passes[i].*field = v();
        for (const auto field : kStoredResults)
            c.results[i].*field = v();
    }
    // A pass without an exit temperature and a strength keeps them as none.
    c.results[1].meanExitTemperature = c.results[1].strength = vardlen::kNoFigure;
    for (int i = 0; i < 20; ++i) {
        // The two remainders give all four combinations of the flags within the first four passes.
        c.passes[i].annealFlag = i % 2;
        c.passes[i].reverseFlag = i % 3 == 0 ? 1 : 0;
        auto& dc = c.workpieceMesh[i].correction;
        // Runs through each allowed count from 0 to 12 and starts again at pass 14. All 12 points
        // are filled whatever the count, so those beyond it must survive the file too.
        dc.correctionCount = i % 13;
        for (int k = 0; k < 12; ++k) {
            dc.correctionZ[k] = v();
            dc.correctionDR[k] = -v();
        }
    }
}

// Compares storage instead of values, because a NaN is unequal to itself and -0.0 equals 0.0. It
// suits plain numbers and arrays of them; a std::string holds a pointer, so the material name is
// compared with == instead.
template <class T>
bool same_bits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(RouteDocument, WriteAndReadRestoreEveryStoredMemberBitForBit)
{
    testing_support::ScratchDir dir;
    auto written = std::make_unique<PassCalculation>();
    fill_stored_members(*written);
    written->documentPath = "route.mvp";
    ASSERT_EQ(written->WriteDocument(), 1);

    auto read = std::make_unique<PassCalculation>();
    read->documentPath = "route.mvp";
    // passCount and exitInnerDiameter are not in the document and must keep these values. The
    // correction count of pass 6 is in it, so the 1 set here must give way to the stored 5.
    read->passCount = 4;
    read->passes[2].exitInnerDiameter = 3.5;
    read->workpieceMesh[5].correction.correctionCount = 1;
    ASSERT_EQ(read->ReadDocument(), 1) << read->lastError;

    const PassCalculation& w = *written;
    const PassCalculation& r = *read;
    EXPECT_TRUE(same_bits(r.spareWord1, w.spareWord1));
    EXPECT_TRUE(same_bits(r.spareWord2, w.spareWord2));
    EXPECT_TRUE(same_bits(r.finalDiameter, w.finalDiameter));
    EXPECT_TRUE(same_bits(r.initialDiameter, w.initialDiameter));
    EXPECT_TRUE(same_bits(r.dieOuterDiameter, w.dieOuterDiameter));
    EXPECT_TRUE(same_bits(r.dieFaceDiameter, w.dieFaceDiameter));
    EXPECT_TRUE(same_bits(r.dieReliefDiameter, w.dieReliefDiameter));
    EXPECT_TRUE(same_bits(r.dieInletLength, w.dieInletLength));
    EXPECT_TRUE(same_bits(r.dieReliefLength, w.dieReliefLength));
    EXPECT_EQ(r.materialIndex, w.materialIndex);
    EXPECT_EQ(r.currentMaterial.lawCode, w.currentMaterial.lawCode);
    EXPECT_TRUE(same_bits(r.currentMaterial.lawConstants, w.currentMaterial.lawConstants));
    EXPECT_TRUE(same_bits(r.currentMaterial.materialValues, w.currentMaterial.materialValues));
    EXPECT_TRUE(same_bits(r.currentMaterial.lastValue, w.currentMaterial.lastValue));
    EXPECT_EQ(r.currentMaterial.name, w.currentMaterial.name);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("pass " + std::to_string(i + 1));
        for (const auto field : kStoredPassValues)
            EXPECT_TRUE(same_bits(r.passes[i].*field, w.passes[i].*field));
        for (const auto field : kStoredResults)
            EXPECT_TRUE(same_bits(r.results[i].*field, w.results[i].*field));
        EXPECT_EQ(r.passes[i].annealFlag, w.passes[i].annealFlag);
        EXPECT_EQ(r.passes[i].reverseFlag, w.passes[i].reverseFlag);
    }
    for (int i = 0; i < 20; ++i) {
        const auto& a = r.workpieceMesh[i].correction;
        const auto& b = w.workpieceMesh[i].correction;
        EXPECT_EQ(a.correctionCount, b.correctionCount);
        EXPECT_TRUE(same_bits(a.correctionZ, b.correctionZ));
        EXPECT_TRUE(same_bits(a.correctionDR, b.correctionDR));
    }
    // What the document does not hold stays as it was.
    EXPECT_EQ(r.passCount, 4);
    EXPECT_EQ(r.passes[2].exitInnerDiameter, 3.5);
    EXPECT_EQ(r.documentPath, "route.mvp");

    // Written again, the document is the same to the byte.
    read->documentPath = "again.mvp";
    // A second write from the object just read also covers bytes that no member comparison looks
    // at, such as the padding of the field.
    ASSERT_EQ(read->WriteDocument(), 1);
    EXPECT_EQ(read_bytes("again.mvp"), read_bytes("route.mvp"));
}

// Each case spoils one thing in an otherwise good document and expects the exact message, so a
// file refused for the wrong reason fails as well.
TEST(RouteDocument, DamagedDocumentsAreRefusedAndChangeNothing)
{
    testing_support::ScratchDir dir;
    auto source = std::make_unique<PassCalculation>();
    fill_stored_members(*source);
    source->documentPath = "good.mvp";
    ASSERT_EQ(source->WriteDocument(), 1);
    const std::string good = read_bytes("good.mvp");

    // Works on a fresh copy each time, so the cases do not add up. The length of the file stays
    // 8010, which leaves the changed integer as the only reason to refuse it.
    const auto with_i32 = [&good](std::size_t at, std::int32_t v) {
        std::string s = good;
        std::memcpy(s.data() + at, &v, 4);
        return s;
    };
    struct Case {
        const char* what;
        // An empty string still creates a file, of 0 bytes, and gets a different message from a
        // file that is not there.
        std::optional<std::string> bytes;  // none: no file
        std::string message;
    };
    const Case cases[] = {
        {"name longer than 70 bytes", with_i32(176, 71),
         "bad.mvp: the material name is 71 bytes long; a route document holds at most 70"},
        {"negative name length", with_i32(176, -1),
         "bad.mvp: the material name is -1 bytes long; a route document holds at most 70"},
        {"13 die correction points", with_i32(pass_at(2) + 192, 13),
         "bad.mvp: pass 2 has 13 die correction points; a pass has at most 12"},
        {"one byte short", good.substr(0, good.size() - 1),
         "bad.mvp: file ends after 8009 bytes, reading pass 20"},
        {"21 pass records", good + good.substr(pass_at(20), kRecord),
         "bad.mvp: the file is 8398 bytes long, but a route document ends after its header and 20 pass records, "
         "at 8010 bytes"},
        {"one byte too many", good + '\0',
         "bad.mvp: the file is 8011 bytes long, but a route document ends after its header and 20 pass records, "
         "at 8010 bytes"},
        {"empty file", "", "bad.mvp: file ends after 0 bytes, reading the header"},
        {"no file", std::nullopt, "bad.mvp: cannot open the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the last case, which creates no file, would find the document of the case
        // before it.
        std::filesystem::remove("bad.mvp");
        if (c.bytes)
            std::ofstream("bad.mvp", std::ios::binary) << *c.bytes;

        // The object keeps its start-up values, which differ from those in the damaged file. A
        // read that stored some members before it failed would therefore make after.mvp differ
        // from before.mvp.
        auto calc = std::make_unique<PassCalculation>();
        calc->documentPath = "before.mvp";
        ASSERT_EQ(calc->WriteDocument(), 1);
        calc->documentPath = "bad.mvp";
        EXPECT_EQ(calc->ReadDocument(), 0);
        EXPECT_EQ(calc->lastError, c.message);
        calc->documentPath = "after.mvp";
        ASSERT_EQ(calc->WriteDocument(), 1);
        EXPECT_EQ(read_bytes("after.mvp"), read_bytes("before.mvp"));
    }
}

// A document that cannot be written whole leaves the one it was to replace
// as it was, and nothing beside it: a full disk (a file size limit below a
// document), a folder in its place, a folder that is not there.
TEST(RouteDocument, FailedWriteKeepsTheEarlierDocumentWhole)
{
    testing_support::ScratchDir dir;
    auto calc = std::make_unique<PassCalculation>();
    fill_stored_members(*calc);
    calc->documentPath = "route.mvp";
    ASSERT_EQ(calc->WriteDocument(), 1);
    const std::string before = read_bytes("route.mvp");
    std::filesystem::create_directory("folder.mvp");
    // Makes the object differ from the saved file, so that a write which got through despite the
    // obstacle would change the bytes compared below.
    calc->passes[0].exitDiameter = 1.5;  // a new route to save

    struct Case {
        const char* path;
        bool fullDisk;
        std::string message;
    };
    const Case cases[] = {
        {"route.mvp", true, "route.mvp: cannot write the file: File too large"},
        {"folder.mvp", false, "folder.mvp: cannot replace the file: Is a directory"},
        {"nowhere/route.mvp", false, "nowhere/route.mvp: cannot create a file beside it: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        calc->documentPath = c.path;
        if (c.fullDisk) {
            // 4000 bytes is about half of the 8010 needed, so the write breaks off midway. The
            // limit belongs to this block and must be gone before the last write of the test.
            testing_support::FileSizeLimit full_disk(4000);
            EXPECT_EQ(calc->WriteDocument(), 0);
        } else {
            EXPECT_EQ(calc->WriteDocument(), 0);
        }
        EXPECT_EQ(calc->lastError, c.message);
        EXPECT_EQ(read_bytes("route.mvp"), before);
        EXPECT_TRUE(std::filesystem::is_directory("folder.mvp"));
        // The new document is first written to a file beside the old one, and a leftover of that
        // would appear in this list. It is sorted because a directory is listed in no fixed order.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"folder.mvp", "route.mvp"}));
    }
    // Room again: the new route replaces the old document.
    calc->documentPath = "route.mvp";
    ASSERT_EQ(calc->WriteDocument(), 1) << calc->lastError;
    // Offset 40 of a record is its sixth real, the exit diameter set to 1.5 above.
    EXPECT_EQ(r8_at(read_bytes("route.mvp"), pass_at(1) + 40), 1.5);
}

// Shows that the records are found from the stored length, not at a fixed 250: with 12 bytes of
// name they start at 192, and the whole file has 7952 bytes.
TEST(RouteDocument, NameFieldIsReadWithTheLengthTheFileGives)
{
    testing_support::ScratchDir dir;
    // A document whose name field is 12 bytes long, 58 bytes shorter than ours.
    auto source = std::make_unique<PassCalculation>();
    fill_stored_members(*source);
    source->currentMaterial.name = "Zinc";
    source->documentPath = "long.mvp";
    ASSERT_EQ(source->WriteDocument(), 1);
    std::string doc = read_bytes("long.mvp");
    const std::int32_t twelve = 12;
    std::memcpy(doc.data() + 176, &twelve, 4);
    // Cuts only zero padding, as "Zinc" takes 4 of the 12 bytes that stay. The length at 176 has
    // to change along with it, or the reader would take pass data for the name.
    doc.erase(180 + 12, 58);
    std::ofstream("short-name.mvp", std::ios::binary) << doc;

    auto calc = std::make_unique<PassCalculation>();
    calc->documentPath = "short-name.mvp";
    ASSERT_EQ(calc->ReadDocument(), 1) << calc->lastError;
    EXPECT_EQ(calc->currentMaterial.name, "Zinc");
    // Strengths from every record and the points of pass 20 come out right only if no record is
    // read from a shifted place.
    const auto strength = &vardlen::PassResults::strength;
    EXPECT_TRUE(same_bits(calc->Column(strength), source->Column(strength)));
    EXPECT_EQ(calc->workpieceMesh[19].correction.correctionZ, source->workpieceMesh[19].correction.correctionZ);
}

}  // namespace
