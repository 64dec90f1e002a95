#include "zarn_render/layer.hpp"

#include <cstring>

namespace zarn_render::gpu {

WGPUStringView view_of(std::string_view text) { return WGPUStringView{text.data(), text.size()}; }

std::string text_of(WGPUStringView text) {
  if (text.data == nullptr) {
    return {};
  }
  if (text.length == WGPU_STRLEN) {
    return std::string(text.data);
  }
  return std::string(text.data, text.length);
}

WGPUWaitStatus wait_for(const Instance& instance, WGPUFuture future, uint64_t timeout_ns) {
  WGPUFutureWaitInfo info{future, 0};
  return wgpuInstanceWaitAny(instance.get(), 1, &info, timeout_ns);
}

std::optional<DeviceError> pop_error_scope(const Instance& instance, const Device& device) {
  struct Answer {
    bool arrived = false;
    WGPUPopErrorScopeStatus status = WGPUPopErrorScopeStatus_Error;
    WGPUErrorType type = WGPUErrorType_NoError;
    std::string message;
  } answer;
  WGPUPopErrorScopeCallbackInfo info{};
  info.mode = WGPUCallbackMode_WaitAnyOnly;
  info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* userdata,
                     void*) {
    auto* into = static_cast<Answer*>(userdata);
    into->arrived = true;
    into->status = status;
    into->type = type;
    into->message = text_of(message);
  };
  info.userdata1 = &answer;
  const WGPUFuture future = wgpuDevicePopErrorScope(device.get(), info);
  const WGPUWaitStatus waited = wait_for(instance, future);
  if (waited != WGPUWaitStatus_Success || !answer.arrived) {
    return DeviceError{ErrorKind::Internal, "the error scope's answer never came", {}};
  }
  if (answer.status != WGPUPopErrorScopeStatus_Success) {
    return DeviceError{ErrorKind::Internal,
                       answer.message.empty() ? std::string("the error scope could not be popped") : answer.message,
                       {}};
  }
  switch (answer.type) {
    case WGPUErrorType_NoError:
      return std::nullopt;
    case WGPUErrorType_OutOfMemory:
      return DeviceError{ErrorKind::OutOfMemory, answer.message, {}};
    case WGPUErrorType_Validation:
      return DeviceError{ErrorKind::Validation, answer.message, {}};
    default:
      return DeviceError{ErrorKind::Internal, answer.message, {}};
  }
}

}  // namespace zarn_render::gpu
