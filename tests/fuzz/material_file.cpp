// "material.reo" as the drawing application reads it: the whole database,
// the list of names and the records one by one.
#include "vardlen/core/material_database.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("material.reo", data, size);
    const auto database = std::make_unique<vardlen::MaterialDatabase>();
    database->ReadMaterialFile();
    vardlen::MaterialRecord record;
    record.ReadMaterialNames();
    for (int n = 1; n <= database->recordCount + 1 && n <= vardlen::MaterialRecord::kNameSlots; ++n)
        record.ReadMaterialRecord(n);
    return 0;
}
