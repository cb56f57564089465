// Route documents (*.mvp): the route header, the current material and one
// record for each of the 20 passes, raw little-endian, always 8010 bytes: a
// 250-byte header and 20 pass records of 388 bytes.  No mesh is stored.  A
// document that ends early or goes on after its 20th record is refused.  A
// document is written whole beside its place and renamed over it.
#include "vardlen/core/pass_calculation.hpp"

#include "platform/binio.hpp"
#include "platform/whole_file.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace vardlen {

namespace {

constexpr int kNameField = 70;  // bytes of the material name in the header

// The stored values of one pass, in the order of its record up to the die
// correction: `io` reads or writes each in turn.
template <class Data, class Results, class Io>
void pass_record_values(Data& p, Results& r, Io&& io)
{
    for (auto* v : {&p.heatTransferCoefficient, &p.dieTemperature, &p.spareValue1, &p.elongation, &p.entryDiameter,
                    &p.exitDiameter, &p.friction, &p.coneLength, &p.entryZoneLength, &p.bearingLength,
                    &p.spareValue2, &p.dieAngle, &p.wireTemperature})
        io.real(*v);
    io.real(r.meanExitTemperature);
    io.real(p.drawingSpeed);
    io.integer(p.annealFlag);
    io.integer(p.reverseFlag);
    for (auto* v : {&p.spareValue3, &p.spareValue4, &p.spareValue5})
        io.real(*v);
    for (auto* v : {&r.radialForce, &r.contactStress, &r.drawingForce, &r.drawingStress, &r.strength})
        io.real(*v);
}

struct RecordWriter {
    platform::BinaryWriter& w;
    void real(double v) { w.r8(v); }
    void integer(int v) { w.i32(v); }
};

struct RecordReader {
    platform::BinaryReader& in;
    const std::string& what;
    void real(double& v) { v = in.r8(what); }
    void integer(int& v) { v = in.i32(what); }
};

// The stored values of a pass, taken in record order and given back in the
// same order (StartNewRoute).
struct StoredValues {
    std::vector<double> reals;
    std::vector<int> integers;
};

struct RecordCollector {
    StoredValues& kept;
    void real(double v) { kept.reals.push_back(v); }
    void integer(int v) { kept.integers.push_back(v); }
};

struct RecordRestorer {
    const StoredValues& kept;
    std::size_t r = 0, k = 0;
    void real(double& v) { v = kept.reals.at(r++); }
    void integer(int& v) { v = kept.integers.at(k++); }
};

// The header of the document as read, before it is taken into the calculation.
struct DocumentHeader {
    std::int32_t spareWord1;
    double finalDiameter, initialDiameter, dieOuterDiameter, dieFaceDiameter, dieReliefDiameter,
        dieInletLength, dieReliefLength;
    std::int32_t spareWord2, materialIndex, lawCode;
    std::array<double, 7> lawConstants;
    std::array<double, 5> materialValues;
    double lastValue;
    std::string name;
};

}  // namespace

void PassCalculation::StartNewRoute()
{
    for (int i = 0; i < kPassSlots; ++i) {
        // A pass and its results as a new object has them, with what the
        // document holds of them.
        StoredValues kept;
        pass_record_values(std::as_const(passes[i]), std::as_const(results[i]), RecordCollector{kept});
        PassData pass;
        PassResults result;
        pass_record_values(pass, result, RecordRestorer{kept});
        passes[i] = pass;
        results[i] = result;

        // The meshes go; each keeps its settings (the name of its pass table,
        // its division count) and the workpiece mesh its die correction.
        PassMesh work;
        work.tablePath = workpieceMesh[i].tablePath;
        work.divisions = workpieceMesh[i].divisions;
        const DieCorrection& stored = workpieceMesh[i].correction;
        work.correction.correctionCount = stored.correctionCount;
        work.correction.correctionZ = stored.correctionZ;
        work.correction.correctionDR = stored.correctionDR;
        workpieceMesh[i] = std::move(work);
        PassMesh die;
        die.tablePath = dieMesh[i].tablePath;
        die.divisions = dieMesh[i].divisions;
        dieMesh[i] = std::move(die);
    }
    viewerBodies = {};
}

int PassCalculation::WriteDocument()
{
    platform::BinaryWriter w;  // the bytes first, the file at the end
    w.i32(spareWord1);
    w.r8(finalDiameter);
    w.r8(initialDiameter);
    w.r8(dieOuterDiameter);
    w.r8(dieFaceDiameter);
    w.r8(dieReliefDiameter);
    w.r8(dieInletLength);
    w.r8(dieReliefLength);
    w.i32(spareWord2);
    w.i32(materialIndex);
    w.i32(currentMaterial.lawCode);
    for (const double v : currentMaterial.lawConstants)
        w.r8(v);
    for (const double v : currentMaterial.materialValues)
        w.r8(v);
    w.r8(currentMaterial.lastValue);
    // The name field: the name (at most 70 characters) and zeros to the end.
    std::array<std::byte, kNameField> name{};
    std::memcpy(name.data(), currentMaterial.name.data(),
                std::min<std::size_t>(currentMaterial.name.size(), kNameField));
    w.i32(kNameField);
    w.bytes(name);

    for (int i = 0; i < kPassSlots; ++i) {
        pass_record_values(passes[i], results[i], RecordWriter{w});
        const DieCorrection& c = workpieceMesh[i].correction;
        w.i32(c.correctionCount);
        for (int k = 0; k < DieCorrection::kPoints; ++k) {
            w.r8(c.correctionZ[k]);
            w.r8(c.correctionDR[k]);
        }
    }
    // The document is written whole beside the old one and then takes its
    // place: a write that fails (a full disk) leaves the old document as it
    // was and no part of the new one.
    std::string why;
    const std::filesystem::path written = platform::write_file_beside(documentPath, w.contents(), why);
    if (written.empty()) {
        lastError = documentPath + ": " + why;
        return 0;
    }
    std::error_code renamed;
    std::filesystem::rename(written, documentPath, renamed);
    if (renamed) {
        std::error_code gone;
        std::filesystem::remove(written, gone);
        lastError = documentPath + ": cannot replace the file: " + renamed.message();
        return 0;
    }
    lastError.clear();
    return 1;
}

int PassCalculation::ReadDocument()
{
    platform::BinaryReader in(documentPath, platform::OnError::flag);
    DocumentHeader d;
    d.spareWord1 = in.i32("the header");
    d.finalDiameter = in.r8("the header");
    d.initialDiameter = in.r8("the header");
    d.dieOuterDiameter = in.r8("the header");
    d.dieFaceDiameter = in.r8("the header");
    d.dieReliefDiameter = in.r8("the header");
    d.dieInletLength = in.r8("the header");
    d.dieReliefLength = in.r8("the header");
    d.spareWord2 = in.i32("the header");
    d.materialIndex = in.i32("the header");
    d.lawCode = in.i32("the material");
    for (double& v : d.lawConstants)
        v = in.r8("the material");
    for (double& v : d.materialValues)
        v = in.r8("the material");
    d.lastValue = in.r8("the material");
    const std::int32_t name_length = in.i32("the material name");
    if (in.ok() && (name_length < 0 || name_length > kNameField))
        in.fail("the material name is " + std::to_string(name_length) +
                " bytes long; a route document holds at most " + std::to_string(kNameField));
    std::array<char, kNameField> name{};
    if (in.ok())
        in.bytes(std::as_writable_bytes(std::span(name.data(), static_cast<std::size_t>(name_length))),
                 "the material name");
    d.name.assign(name.data(), strnlen(name.data(), static_cast<std::size_t>(std::max(name_length, 0))));

    // The passes are read into copies: a refused document changes nothing.
    std::array<PassData, kPassSlots> read_passes = passes;
    std::array<PassResults, kPassSlots> read_results = results;
    std::array<DieCorrection, kPassSlots> read_corrections;
    for (int i = 0; i < kPassSlots && in.ok(); ++i) {
        const std::string what = "pass " + std::to_string(i + 1);
        pass_record_values(read_passes[i], read_results[i], RecordReader{in, what});
        DieCorrection& c = read_corrections[i];
        c = workpieceMesh[i].correction;
        c.correctionCount = in.i32(what);
        if (in.ok() && (c.correctionCount < 0 || c.correctionCount > DieCorrection::kPoints))
            in.fail(what + " has " + std::to_string(c.correctionCount) +
                    " die correction points; a pass has at most " + std::to_string(DieCorrection::kPoints));
        for (int k = 0; k < DieCorrection::kPoints; ++k) {
            c.correctionZ[k] = in.r8(what);
            c.correctionDR[k] = in.r8(what);
        }
    }
    // The document ends with its 20th pass record: more bytes are passes or
    // data this program does not know, which it would drop without a word.
    if (in.ok() && !in.at_end())
        in.fail("the file is " + std::to_string(in.size()) + " bytes long, but a route document ends after its " +
                "header and " + std::to_string(kPassSlots) + " pass records, at " + std::to_string(in.position()) +
                " bytes");
    if (!in.ok()) {
        lastError = in.error();
        return 0;
    }

    spareWord1 = d.spareWord1;
    finalDiameter = d.finalDiameter;
    initialDiameter = d.initialDiameter;
    dieOuterDiameter = d.dieOuterDiameter;
    dieFaceDiameter = d.dieFaceDiameter;
    dieReliefDiameter = d.dieReliefDiameter;
    dieInletLength = d.dieInletLength;
    dieReliefLength = d.dieReliefLength;
    spareWord2 = d.spareWord2;
    materialIndex = d.materialIndex;
    currentMaterial.lawCode = d.lawCode;
    currentMaterial.lawConstants = d.lawConstants;
    currentMaterial.materialValues = d.materialValues;
    currentMaterial.lastValue = d.lastValue;
    currentMaterial.name = d.name;
    passes = read_passes;
    results = read_results;
    for (int i = 0; i < kPassSlots; ++i) {
        DieCorrection& c = workpieceMesh[i].correction;
        c.correctionCount = read_corrections[i].correctionCount;
        c.correctionZ = read_corrections[i].correctionZ;
        c.correctionDR = read_corrections[i].correctionDR;
    }
    lastError.clear();
    return 1;
}

}  // namespace vardlen
