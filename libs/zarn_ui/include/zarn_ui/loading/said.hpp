// The line the loading screen shows, kept in the context's per-id memory under "zarn_ui::loading::said":
// the status and detail texts shown now, the pair that is fading out, and when the current pair came.
// The loading screen owns its use. Draw thread.
#pragma once

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarn_ui::loading::said {

inline constexpr std::string_view kKey = "zarn_ui::loading::said";

struct Said {
  std::pair<std::string, std::string> now;
  // The pair shown before the last change, while it fades out.
  std::optional<std::pair<std::string, std::string>> before;
  // Seconds of the frame clock at the last change; minus infinity when there was none.
  double since = -std::numeric_limits<double>::infinity();
  friend bool operator==(const Said&, const Said&) = default;
};

}  // namespace zarn_ui::loading::said
