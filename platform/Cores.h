#pragma once

namespace rivulist {

// The cores this process may run on: those its affinity allows (taskset, a
// container's cpuset, a job object), which may be fewer than the machine
// has. Never less than 1.
unsigned UsableCores();

}  // namespace rivulist
