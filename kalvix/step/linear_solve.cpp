// The engine of the sparse solver modules behind the step's linear solve.
#include "kalvix/step/linear_solve.hpp"

#include "kalvix/solvers/hm_struct.hpp"
#include "kalvix/solvers/icovcg.hpp"
#include "kalvix/solvers/sgs_cg.hpp"
#include "kalvix/solvers/sgs_cg_heat.hpp"

namespace kalvix::step {

namespace {

namespace sm = solvers::modSmStruct;

class SparseLinearSolve final : public LinearSolve {
public:
    void prepare(const StepSystem& system, std::int32_t& pressure_count,
                 std::span<const std::int32_t>& pressure_nodes) override
    {
        form_ = system.form;
        switch (form_) {
        case StepForm::mixed:
        case StepForm::penalty:
            sm::bind_element_stiffness(system.element);
            sm::calcSmStruct(system.elem_nodes, form_ == StepForm::mixed ? system.elem_corners : 0,
                             system.elem_count, system.node_count, system.map, pressure_count, pressure_nodes);
            if (form_ == StepForm::mixed)
                solvers::modICOVCG::solveIni();
            else
                solvers::modSGSCG::solveIni();
            return;
        case StepForm::heat:
            solvers::modHmStruct::bind_element_heat(system.element);
            solvers::modHmStruct::calcHmStruct(system.elem_nodes, system.elem_count, system.node_count, system.map);
            solvers::modSGSCGHeat::solveIni();
            pressure_count = 0;
            pressure_nodes = {};
            return;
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
            solvers::modSGSCG::solvSmEq(x, tolerance, max_iterations, residual, iterations);
            return;
        case StepForm::heat:
            solvers::modSGSCGHeat::solvHmEq(x, tolerance, max_iterations, residual, iterations);
            return;
        }
    }

    void finish() override
    {
        if (form_ == StepForm::penalty)
            solvers::modSGSCG::solveEnd();
    }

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
