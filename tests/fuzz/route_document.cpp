// Route documents (*.mvp) as "Open" and the batch run read them, and "Calc"
// on what they hold: the route values checked, the contours written, the
// passes meshed by the real contour mesher (in this process, its state
// cleared before every input).  The pass solver is a stand-in that leaves no
// result, so every pass fails after its mesh; Calc runs the first two passes
// of a document only, to keep an input short.
#include "kalvix/contour/contour_state.hpp"
#include "kalvix/exports.hpp"
#include "vardlen/core/library_entries.hpp"
#include "vardlen/core/pass_calculation.hpp"
#include "vardlen/core/route_commands.hpp"

#include "fuzz_support.hpp"

#include <filesystem>
#include <memory>

namespace {

std::int32_t no_solver(const std::int32_t&) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::enter_scratch_folder();
    std::filesystem::copy_file(EXAMPLES_DIR "/material.reo", "material.reo",
                               std::filesystem::copy_options::overwrite_existing);
    vardlen::LibraryEntries& entries = vardlen::library_entries();
    entries.mesher = &kalvix::contour::RINVOLA;
    entries.solver = &no_solver;
    entries.inChildProcess = false;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::write_input("route.mvp", data, size);
    const auto calc = std::make_unique<vardlen::PassCalculation>();
    calc->documentPath = "route.mvp";
    if (!calc->materials.ReadMaterialFile() || !calc->ReadDocument())
        return 0;
    for (int i = 2; i < vardlen::kPassSlots; ++i)
        calc->passes[i].exitDiameter = 0.0;
    vardlen::DrawingDialogData d;
    vardlen::TakeDocumentValues(*calc, d);
    vardlen::HeadlessWindow window;
    kalvix::contour::contour_state().reset();
    fuzz::refusal_ends_input([&] { vardlen::OnCalc(*calc, d, window); });
    return 0;
}
