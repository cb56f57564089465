// "gr2d.tmp", the mesh the contour mesher writes, as the drawing application
// reads it, and the steps that follow reading in Calc: node classes,
// relaxation, extents.
#include "exchange/mesh_file.hpp"
#include "platform/binio.hpp"
#include "vardlen/core/pass_mesh.hpp"

#include "fuzz_support.hpp"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::enter_scratch_folder();
    fuzz::write_input("gr2d.tmp", data, size);
    auto in = platform::BinaryReader::over_bytes("gr2d.tmp", fuzz::bytes_of(data, size), platform::OnError::flag);
    exchange::MeshFile file;
    exchange::read_mesh_file(in, exchange::MeshLayout::mesher, file);
    const auto mesh = std::make_unique<vardlen::PassMesh>();
    if (mesh->ReadMeshFile("gr2d.tmp")) {
        mesh->ClassifyNodes();
        mesh->RelaxMesh();
        mesh->UpdateMeshExtents();
    }
    return 0;
}
