// Runs the section meshing of the kalvix library once in the current
// directory, as the calculation driver does: the contour file in, "extrud.tk2"
// out.  Arguments: contour file, process type, mesh level.
#include "kalvix/exports.hpp"

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    auto task = std::make_unique<kalvix::elements::ExtrusionTask>();
    task->contour_file = argv[1];
    task->process_type = std::atoi(argv[2]);
    task->mesh_level = static_cast<std::int8_t>(std::atoi(argv[3]));
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
    kalvix::model::GEN_2D_MECH(*task, xmin, xmax, ymin, ymax);
    return 0;
}
