// Small helpers over the GPU layer's C API shared by the renderer's modules: texts in and out,
// waiting for futures, error scopes and the device errors they catch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_render/handles.hpp"

namespace zarn_render::gpu {

// The GPU layer's short name, written before its own errors in the log.
inline constexpr std::string_view kLayerName = "webgpu";

// No time limit for a wait.
inline constexpr uint64_t kWaitForever = UINT64_MAX;

WGPUStringView view_of(std::string_view text);
// A text handed out by the GPU layer (data + length; it may lack the terminating NUL).
std::string text_of(WGPUStringView text);

// Waits until the future completes or the timeout passes. Futures made with callback mode
// WaitAnyOnly run their callback inside this call. Any thread.
WGPUWaitStatus wait_for(const Instance& instance, WGPUFuture future, uint64_t timeout_ns = kWaitForever);

enum class ErrorKind { OutOfMemory, Validation, Internal };

// A device error: its kind, its description and the texts of its chain of causes (outermost first).
struct DeviceError {
  ErrorKind kind = ErrorKind::Validation;
  std::string description;
  std::vector<std::string> causes;
};

// Pops the innermost error scope of the device and waits for its answer: the error it caught, or
// none. A scope that could not be popped (none pushed, device lost) counts as an internal error.
std::optional<DeviceError> pop_error_scope(const Instance& instance, const Device& device);

}  // namespace zarn_render::gpu
