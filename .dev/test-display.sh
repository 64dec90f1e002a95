# Sourced by ./dev test: a private X server (Xvfb) for the tests that open windows, a private runtime
# folder for the graphics drivers, and the leak-check suppressions of the graphics drivers.
# start_test_display exports DISPLAY and XDG_RUNTIME_DIR; stop_test_display ends the server it
# started (by its process id) and removes the folder.

test_display_pid=""
test_display_runtime=""

start_test_display() {
  test_display_runtime="$(mktemp -d)"   # mktemp makes it 0700, as the drivers want
  export XDG_RUNTIME_DIR="$test_display_runtime"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/.dev/lsan-suppressions.txt:print_suppressions=0}"
  local number_file="$test_display_runtime/display"
  # -displayfd lets the server pick a free display number and write it once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  test_display_pid=$!
  local waited=0
  while [ ! -s "$number_file" ]; do
    if ! kill -0 "$test_display_pid" 2>/dev/null || [ "$waited" -ge 100 ]; then
      say "the X server for window tests did not start"
      stop_test_display
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
}

stop_test_display() {
  if [ -n "$test_display_pid" ]; then
    kill "$test_display_pid" 2>/dev/null || true
    wait "$test_display_pid" 2>/dev/null || true
    test_display_pid=""
  fi
  if [ -n "$test_display_runtime" ]; then
    rm -rf "$test_display_runtime"
    test_display_runtime=""
  fi
}
