// The engine of the sparse solver modules behind the step's linear solve.
#include "kalvix/step/linear_solve.hpp"

#include "kalvix/solvers/icovcg.hpp"
#include "kalvix/solvers/solver_support.hpp"

namespace kalvix::step {

namespace {

class SparseLinearSolve final : public LinearSolve {
public:
    void prepare(const StepSystem& system, std::int32_t& pressure_count,
                 std::span<const std::int32_t>& pressure_nodes) override
    {
        form_ = system.form;
        switch (form_) {
        case StepForm::mixed:
            solvers::modSmStruct::bind_element_stiffness(system.element);
            solvers::modSmStruct::calcSmStruct(system.elem_nodes, system.elem_corners, system.elem_count,
                                               system.node_count, system.map, pressure_count, pressure_nodes);
            solvers::modICOVCG::solveIni();
            return;
        case StepForm::penalty:
        case StepForm::heat:
            solvers::STOP_MSG(" step solve: no solver for the penalty and heat forms");
        }
    }

    void solve(std::span<double> x, double tolerance, std::int32_t max_iterations, double& residual,
               std::int32_t& iterations) override
    {
        switch (form_) {
        case StepForm::mixed:
            solvers::modICOVCG::solvSmEq(x, tolerance, max_iterations, residual, iterations);
            return;
        case StepForm::penalty:
        case StepForm::heat:
            solvers::STOP_MSG(" step solve: no solver for the penalty and heat forms");
        }
    }

    void finish() override {}

private:
    StepForm form_ = StepForm::mixed;
};

}  // namespace

LinearSolve& sparse_linear_solve()
{
    static SparseLinearSolve engine;
    return engine;
}

}  // namespace kalvix::step
