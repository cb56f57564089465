// The host's cross-section contour file as R_FILE_CRS reads it into the
// slot table, and each contour it found turned into a contour of the model
// (CRS_TO_CONT).
#include "kalvix/exports.hpp"
#include "kalvix/model/contour_file.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("section.crs", data, size);
    const auto slots = std::make_unique<kalvix::model::ContourSlots>();
    fuzz::refusal_ends_input([&] {
        std::int32_t count = 0, layout = 0, tool4 = 0;
        kalvix::model::R_FILE_CRS("section.crs", 11, count, layout, tool4, *slots);
        for (std::int32_t slot = 1; slot <= kalvix::model::crs_slot_count; ++slot) {
            kalvix::contour::Contour2D contour;
            kalvix::model::CRS_TO_CONT(contour, slot, *slots);
        }
    });
    return 0;
}
