// The library's one task record.
#include "kalvix/elements/records.hpp"

namespace kalvix::elements {

namespace {
ExtrusionTask the_task;
}  // namespace

ExtrusionTask& task_record() { return the_task; }

void reset_task_record() { the_task = ExtrusionTask{}; }

}  // namespace kalvix::elements
