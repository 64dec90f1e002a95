#include "zarn_config/launcher.hpp"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>

namespace zarn_config {
namespace {

// The full Unicode lower-case mapping (root locale), as ICU defines it: final sigma and
// one-to-many mappings included. Text that is not valid UTF-8 is kept as it is.
std::string unicode_lower(const std::string& text) {
  if (text.empty()) {
    return text;
  }
  UErrorCode status = U_ZERO_ERROR;
  int32_t wide_length = 0;
  u_strFromUTF8(nullptr, 0, &wide_length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
    return text;
  }
  std::u16string wide(static_cast<std::size_t>(wide_length), u'\0');
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), wide_length, nullptr, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) {
    return text;
  }
  // Lower-casing grows a text by at most three times.
  std::u16string lower(wide.size() * 3 + 1, u'\0');
  status = U_ZERO_ERROR;
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                            static_cast<int32_t>(wide.size()), "", &status);
  if (U_FAILURE(status)) {
    return text;
  }
  std::string out(static_cast<std::size_t>(lower_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(), lower_length, &status);
  if (U_FAILURE(status)) {
    return text;
  }
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace

std::vector<std::string> mod_ids(const std::vector<std::string>& texts) {
  std::vector<std::string> ids;
  for (const auto& text : texts) {
    std::string id = unicode_lower(text);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ids.push_back(std::move(id));
    }
  }
  return ids;
}

}  // namespace zarn_config
