// The game program's message to the user: the title, ": ", the text and a line feed on standard
// error. Attended and unattended runs (UNATTENDED) get the same line. Any thread.
#pragma once

#include <string_view>

namespace zarn_solvane {

void message_box(std::string_view title, std::string_view text);

}  // namespace zarn_solvane
