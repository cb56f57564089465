// "gr2d.grd", the grain mesh, as the grain model of the drawing application
// reads it, with the codec's grain layout.
#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"
#include "vardlen/core/grain_model.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("gr2d.grd", data, size);
    auto in = platform::BinaryReader::over_bytes("gr2d.grd", fuzz::bytes_of(data, size), platform::OnError::flag);
    exchange::MeshFile file;
    exchange::read_mesh_file(in, exchange::MeshLayout::grain, file);
    const auto grain = std::make_unique<vardlen::GrainModel>();
    if (grain->ReadGrainMesh()) {
        grain->MapSamplesToNodes();
        grain->UpdateGrainBox();
    }
    return 0;
}
