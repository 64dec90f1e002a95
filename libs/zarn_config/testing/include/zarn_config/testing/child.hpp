// Test helper: runs a check in a child process, for checks that change process-wide state
// (environment variables, the profiles context, the earlier-folder record) or that need a second
// process. Failures inside the child are printed by the child and fail the calling test.
#pragma once

#include <functional>

namespace zarn_config::testing {

// Forks, runs `body` in the child (gtest assertions allowed) and expects it to finish without a
// failure. Returns whether it did.
bool in_child_process(const std::function<void()>& body);

// Forks and runs `body` in the child without waiting; the child exits 0 when `body` had no
// failure. Returns the child's process id; `wait_child` collects it and tells success.
int start_child(const std::function<void()>& body);
bool wait_child(int pid);

}  // namespace zarn_config::testing
