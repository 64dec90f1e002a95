#include <vector>

#include "ota_text.hpp"
#include "zarn_base/text.hpp"
#include "zarn_data/mission.hpp"
#include "zarn_formats/bin.hpp"

namespace zarn_data::mission {
namespace {

// The lines of a text: a CR before a LF belongs to the line ending, and a final line ending
// makes no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_title_line(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    const auto [c, length] = detail::decode_utf8(line, at);
    if (!detail::is_white(c)) {
      break;
    }
    at += length;
  }
  return detail::starts_with_ascii_ci(line.substr(at), "MISSION");
}

bool is_closing_line(std::string_view line) {
  const auto trimmed = detail::trim(line);
  return trimmed.empty() || zarn_base::ascii_iequals(trimmed, "end");
}

// "&R" and "&Y" (any case) open a red or yellow span that the next "&" closes; a "&" before any
// other character opens a plain span and keeps that character.
std::vector<BriefSpan> spans_of(std::string_view text) {
  std::vector<BriefSpan> spans;
  const auto add = [&](BriefColor color, std::string_view span) { spans.push_back({color, std::string(span)}); };
  while (!text.empty()) {
    const auto open = text.find('&');
    if (open == std::string_view::npos) {
      add(BriefColor::Plain, text);
      break;
    }
    if (open > 0) {
      add(BriefColor::Plain, text.substr(0, open));
    }
    std::string_view body = text.substr(open + 1);
    if (body.empty()) {
      add(BriefColor::Plain, body);
      break;
    }
    BriefColor color = BriefColor::Plain;
    if (body[0] == 'R' || body[0] == 'r') {
      color = BriefColor::Red;
      body.remove_prefix(1);
    } else if (body[0] == 'Y' || body[0] == 'y') {
      color = BriefColor::Yellow;
      body.remove_prefix(1);
    }
    const auto close = body.find('&');
    add(color, body.substr(0, close));
    if (close == std::string_view::npos) {
      break;
    }
    text = body.substr(close + 1);
  }
  return spans;
}

}  // namespace

std::optional<std::vector<BriefSpan>> briefing(const zarn_vfs::Vfs& vfs, std::string_view stem) {
  const auto bytes = vfs.read_opt("camps/briefs/" + zarn_base::ascii_lower(stem) + ".txt");
  if (!bytes) {
    return std::nullopt;
  }
  // Briefings are single-byte text: every byte is the ISO 8859-1 character of the same code.
  const std::string text = zarn_formats::bin::latin1(*bytes);
  auto lines = split_lines(text);
  if (!lines.empty() && is_title_line(lines.front())) {
    lines.erase(lines.begin());
  }
  while (!lines.empty() && is_closing_line(lines.back())) {
    lines.pop_back();
  }
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      joined += '\n';
    }
    joined.append(lines[i]);
  }
  return spans_of(joined);
}

std::optional<std::vector<std::string>> use_only_units(const zarn_vfs::Vfs& vfs, std::string_view stem) {
  if (stem.empty()) {
    return std::nullopt;
  }
  const auto bytes = vfs.read_opt("camps/useonly/" + zarn_base::ascii_lower(stem) + ".tdf");
  if (!bytes) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const auto& section : zarn_formats::tdf::parse_bytes(*bytes).sections) {
    names.push_back(zarn_base::ascii_upper(section.name));
  }
  return names;
}

}  // namespace zarn_data::mission
