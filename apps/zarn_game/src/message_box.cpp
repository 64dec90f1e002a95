#include "zarn_game/message_box.hpp"

#include <string>

#include "zarn_game/logging.hpp"

namespace zarn_solvane {

void message_box(std::string_view title, std::string_view text) {
  std::string line;
  line.reserve(title.size() + text.size() + 3);
  line += title;
  line += ": ";
  line += text;
  line += '\n';
  Tee::write_stderr(line);
}

}  // namespace zarn_solvane
