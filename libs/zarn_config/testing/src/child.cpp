#include "zarn_config/testing/child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

namespace zarn_config::testing {

int start_child(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    const bool failed = ::testing::Test::HasFailure();
    std::fflush(nullptr);
    ::_exit(failed ? 1 : 0);
  }
  return pid;
}

bool wait_child(int pid) {
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(ok) << "the child process failed (status " << status << "); its output is above";
  return ok;
}

bool in_child_process(const std::function<void()>& body) { return wait_child(start_child(body)); }

}  // namespace zarn_config::testing
