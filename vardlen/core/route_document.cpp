// Route documents (*.mvp): the route header, the current material and one
// record for each of the 20 passes, raw little-endian, always 8010 bytes: a
// 250-byte header and 20 pass records of 388 bytes.  No mesh is stored.
#include "vardlen/core/pass_calculation.hpp"

#include "platform/binio.hpp"

#include <algorithm>
#include <cstring>

namespace vardlen {

namespace {

constexpr int kNameField = 70;  // bytes of the material name in the header

// The stored part of one pass.
struct PassRecord {
    double heatTransferCoefficient, dieTemperature, spareValue1, elongation, entryDiameter,
        exitDiameter, friction, coneLength, entryZoneLength, bearingLength, spareValue2, dieAngle,
        wireTemperature, meanExitTemperature, drawingSpeed;
    std::int32_t annealFlag, reverseFlag;
    double spareValue3, spareValue4, spareValue5, radialForce, contactStress, drawingForce,
        drawingStress, strength;
    std::int32_t correctionCount;
    std::array<double, DieCorrection::kPoints> correctionZ, correctionDR;
};

// The whole document as read, before it is taken into the calculation.
struct DocumentImage {
    std::int32_t spareWord1;
    double finalDiameter, initialDiameter, dieOuterDiameter, dieFaceDiameter, dieReliefDiameter,
        dieInletLength, dieReliefLength;
    std::int32_t spareWord2, materialIndex, lawCode;
    std::array<double, 7> lawConstants;
    std::array<double, 5> materialValues;
    double lastValue;
    std::string name;
    std::array<PassRecord, PassCalculation::kPassSlots> passes;
};

}  // namespace

int PassCalculation::WriteDocument()
{
    platform::BinaryWriter w(documentPath, platform::OnError::flag);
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
        w.r8(heatTransferCoefficient[i]);
        w.r8(dieTemperature[i]);
        w.r8(spareValue1[i]);
        w.r8(elongation[i]);
        w.r8(entryDiameter[i]);
        w.r8(exitDiameter[i]);
        w.r8(friction[i]);
        w.r8(coneLength[i]);
        w.r8(entryZoneLength[i]);
        w.r8(bearingLength[i]);
        w.r8(spareValue2[i]);
        w.r8(dieAngle[i]);
        w.r8(wireTemperature[i]);
        w.r8(meanExitTemperature[i]);
        w.r8(drawingSpeed[i]);
        w.i32(annealFlag[i]);
        w.i32(reverseFlag[i]);
        w.r8(spareValue3[i]);
        w.r8(spareValue4[i]);
        w.r8(spareValue5[i]);
        w.r8(radialForce[i]);
        w.r8(contactStress[i]);
        w.r8(drawingForce[i]);
        w.r8(drawingStress[i]);
        w.r8(strength[i]);
        const DieCorrection& c = workpieceMesh[i].correction;
        w.i32(c.correctionCount);
        for (int k = 0; k < DieCorrection::kPoints; ++k) {
            w.r8(c.correctionZ[k]);
            w.r8(c.correctionDR[k]);
        }
    }
    if (!w.close()) {
        lastError = w.error();
        return 0;
    }
    lastError.clear();
    return 1;
}

int PassCalculation::ReadDocument()
{
    platform::BinaryReader in(documentPath, platform::OnError::flag);
    DocumentImage d;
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

    for (int i = 0; i < kPassSlots && in.ok(); ++i) {
        const std::string what = "pass " + std::to_string(i + 1);
        PassRecord& p = d.passes[i];
        p.heatTransferCoefficient = in.r8(what);
        p.dieTemperature = in.r8(what);
        p.spareValue1 = in.r8(what);
        p.elongation = in.r8(what);
        p.entryDiameter = in.r8(what);
        p.exitDiameter = in.r8(what);
        p.friction = in.r8(what);
        p.coneLength = in.r8(what);
        p.entryZoneLength = in.r8(what);
        p.bearingLength = in.r8(what);
        p.spareValue2 = in.r8(what);
        p.dieAngle = in.r8(what);
        p.wireTemperature = in.r8(what);
        p.meanExitTemperature = in.r8(what);
        p.drawingSpeed = in.r8(what);
        p.annealFlag = in.i32(what);
        p.reverseFlag = in.i32(what);
        p.spareValue3 = in.r8(what);
        p.spareValue4 = in.r8(what);
        p.spareValue5 = in.r8(what);
        p.radialForce = in.r8(what);
        p.contactStress = in.r8(what);
        p.drawingForce = in.r8(what);
        p.drawingStress = in.r8(what);
        p.strength = in.r8(what);
        p.correctionCount = in.i32(what);
        if (in.ok() && (p.correctionCount < 0 || p.correctionCount > DieCorrection::kPoints))
            in.fail(what + " has " + std::to_string(p.correctionCount) +
                    " die correction points; a pass has at most " +
                    std::to_string(DieCorrection::kPoints));
        for (int k = 0; k < DieCorrection::kPoints; ++k) {
            p.correctionZ[k] = in.r8(what);
            p.correctionDR[k] = in.r8(what);
        }
    }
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
    for (int i = 0; i < kPassSlots; ++i) {
        const PassRecord& p = d.passes[i];
        heatTransferCoefficient[i] = p.heatTransferCoefficient;
        dieTemperature[i] = p.dieTemperature;
        spareValue1[i] = p.spareValue1;
        elongation[i] = p.elongation;
        entryDiameter[i] = p.entryDiameter;
        exitDiameter[i] = p.exitDiameter;
        friction[i] = p.friction;
        coneLength[i] = p.coneLength;
        entryZoneLength[i] = p.entryZoneLength;
        bearingLength[i] = p.bearingLength;
        spareValue2[i] = p.spareValue2;
        dieAngle[i] = p.dieAngle;
        wireTemperature[i] = p.wireTemperature;
        meanExitTemperature[i] = p.meanExitTemperature;
        drawingSpeed[i] = p.drawingSpeed;
        annealFlag[i] = p.annealFlag;
        reverseFlag[i] = p.reverseFlag;
        spareValue3[i] = p.spareValue3;
        spareValue4[i] = p.spareValue4;
        spareValue5[i] = p.spareValue5;
        radialForce[i] = p.radialForce;
        contactStress[i] = p.contactStress;
        drawingForce[i] = p.drawingForce;
        drawingStress[i] = p.drawingStress;
        strength[i] = p.strength;
        DieCorrection& c = workpieceMesh[i].correction;
        c.correctionCount = p.correctionCount;
        c.correctionZ = p.correctionZ;
        c.correctionDR = p.correctionDR;
    }
    lastError.clear();
    return 1;
}

}  // namespace vardlen
