// The lockstep network session as the battle controller holds it: the pace, the waiting list and
// this peer's role, and the link that carries the local player's commands and chat lines to the
// other peers. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zarn_sim/command.hpp"

namespace zarn_solvane::net {

// Where the session's outgoing traffic goes: the network connection, or a recording double.
class Link {
 public:
  virtual ~Link() = default;
  // One command of the local player for a coming tick.
  virtual void submit(zarn_sim::sim::Command command) = 0;
  // A chat line to the other players of the session.
  virtual void send_chat(std::string sender, std::string text) = 0;
};

struct Session {
  std::uint32_t speed_hundredths = 100;
  bool paused = false;
  std::optional<std::string> paused_by;
  // 3: the host.
  std::uint8_t role = 0;
  std::vector<std::string> waiting_for;
  // Without a link nothing is sent.
  std::shared_ptr<Link> link;

  void submit(zarn_sim::sim::Command command) {
    if (link) link->submit(std::move(command));
  }
  void send_chat(std::string sender, std::string text) {
    if (link) link->send_chat(std::move(sender), std::move(text));
  }
};

}  // namespace zarn_solvane::net
