// The binary form of commands: exact bytes, refusals, bounded lists, both driver's-input layouts,
// the size count and the record-reading form with its layout flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "zarn_sim/binary.hpp"
#include "zarn_sim/command.hpp"
#include "zarn_sim/game_rules.hpp"
#include "zarn_sim/testing/commands.hpp"

namespace zarn_sim {
namespace {

using binary::BinaryError;
using fixed::Fx;
using fixed::FxVec3;
using sim::Command;
using unit::DirectInput;
using unit::Order;
using unit::UnitId;
using zarn_base::Bytes;
using ErrorKind = BinaryError::Kind;

Bytes hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (const char c : text) {
    if (c != ' ') digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    out.push_back(static_cast<std::byte>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string to_hex(const Bytes& bytes) {
  std::string out;
  for (const std::byte b : bytes) out += fmt::format("{:02x} ", static_cast<unsigned>(b));
  if (!out.empty()) out.pop_back();
  return out;
}

std::string describe(const std::expected<Command, BinaryError>& result) {
  return result ? "a command" : result.error().message();
}

FxVec3 point(std::int64_t x, std::int64_t y, std::int64_t z) {
  return {Fx::from_int(x), Fx::from_int(y), Fx::from_int(z)};
}

// Encodes and decodes under the given layout flag.
Bytes encode_in(bool older, const Command& command) {
  return unit::with_inputs_before_course(older, [&] { return binary::encode(command); });
}
std::expected<Command, BinaryError> decode_in(bool older, const Bytes& bytes) {
  return unit::with_inputs_before_course(older, [&] { return binary::decode<Command>(bytes); });
}

TEST(CommandBinary, KnownCommandsEncodeToTheirExactBytes) {
  const struct {
    std::string name;
    Command command;
    std::string bytes;
  } cases[] = {
      {"SetShootAll", Command::SetShootAll{.player = 2, .on = true}, "12000000 02 01"},
      {"HandOver", Command::HandOver{.player = 0}, "0a000000 00"},
      {"Signal",
       Command::Signal{.player = 1, .kind = signal::SignalKind::NeedMetal, .at = point(16, 0, 32)},
       "10000000 01 04000000 0000100000000000 0000000000000000 0000200000000000"},
      {"DirectControl", Command::DirectControl{.player = 1, .unit = {7, 3}, .input = std::nullopt},
       "14000000 01 07000000 03000000 00"},
      {"OrderBuild",
       Command::Order{.player = 1, .units = {{5, 6}}, .order = Order::Build{.type_id = 2, .pos = point(1, 0, -1)}},
       "00000000 01 0100000000000000 05000000 06000000 07000000 0200000000000000"
       " 0000010000000000 0000000000000000 0000ffffffffffff 00"},
      {"SetStatesMovementOnly", Command::SetStates{.player = 3, .units = {}, .fire = {}, .movement = 2},
       "05000000 03 0000000000000000 00 01 02"},
      {"CheatSpawn",
       Command::Cheat{.player = 0,
                      .cheat = cheats::Cheat::Spawn{.type_id = 1, .owner = 2, .pos = point(0, 0, 0), .count = 258}},
       "0d000000 00 05000000 0100000000000000 02" + std::string(48, '0') + " 0201"},
  };
  for (const auto& c : cases) {
    const Bytes bytes = binary::encode(c.command);
    EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes))) << c.name;
    const auto back = binary::decode<Command>(bytes);
    ASSERT_TRUE(back.has_value()) << c.name << ": " << describe(back);
    EXPECT_EQ(*back, c.command) << c.name;
  }
}

TEST(CommandBinary, GameRulesTakeThirtyFiveBytesInFieldOrder) {
  const unit::GameRules rules{.start_metal = 1000,
                              .start_energy = 0x0102030405060708,
                              .fog_of_war = true,
                              .mapped = false,
                              .commander_ends_game = true,
                              .unit_limit = 500,
                              .random_starts = true,
                              .give_way = false,
                              .true_sight = true,
                              .mutators = {.resources = 8, .no_nukes = true, .no_experimentals = true}};
  const Bytes bytes = binary::encode(rules);
  EXPECT_EQ(to_hex(bytes), to_hex(hex("e803000000000000 0807060504030201 01 00 01 f4010000 01 00 01"
                                      " 08 01 04 00 00 00 01 00 01")));
  EXPECT_EQ(binary::decode<unit::GameRules>(bytes), rules);

  Bytes bad_bool = bytes;
  bad_bool[17] = std::byte{2};  // `mapped`
  const auto refused = binary::decode<unit::GameRules>(bad_bool);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::InvalidBool);
  EXPECT_EQ(refused.error().offset, 17u);
}

TEST(CommandBinary, EverySampleHasItsSizeAndRoundTripsInBothLayouts) {
  for (const auto& sample : testing::sample_commands()) {
    for (const bool older : {false, true}) {
      const std::string where = sample.name + (older ? " (older layout)" : " (current layout)");
      const Bytes bytes = encode_in(older, sample.command);
      EXPECT_EQ(bytes.size(), older ? sample.older_size : sample.size) << where;
      const auto counted = unit::with_inputs_before_course(older, [&] { return binary::encoded_size(sample.command); });
      EXPECT_EQ(counted, bytes.size()) << where;
      const auto back = decode_in(older, bytes);
      ASSERT_TRUE(back.has_value()) << where << ": " << describe(back);
      EXPECT_EQ(*back, sample.command) << where;
      EXPECT_EQ(back->player(), sample.command.player()) << where;
    }
  }
}

TEST(CommandBinary, EveryTruncationIsRefusedAsAnUnexpectedEnd) {
  for (const auto& sample : testing::sample_commands()) {
    for (const bool older : {false, true}) {
      const Bytes bytes = encode_in(older, sample.command);
      for (std::size_t length = 0; length < bytes.size(); ++length) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const auto result = decode_in(older, prefix);
        ASSERT_FALSE(result.has_value()) << sample.name << " cut to " << length << " bytes";
        EXPECT_EQ(result.error().kind, ErrorKind::UnexpectedEnd) << sample.name << " cut to " << length;
      }
    }
  }
}

TEST(CommandBinary, DriverInputsFollowTheThreadLayout) {
  const Command command =
      Command::DirectControl{.player = 1,
                             .unit = {7, 3},
                             .input = DirectInput{.throttle = 37, .steer = 0, .course = 1000, .look = 5, .pitch = -6,
                                                  .fire = true}};
  const Bytes older = encode_in(true, command);
  EXPECT_EQ(to_hex(older), to_hex(hex("14000000 01 07000000 03000000 01 01 00 05000000 faffffff 01")));
  const auto older_back = decode_in(true, older);
  ASSERT_TRUE(older_back.has_value()) << describe(older_back);
  const auto& older_input = std::get<Command::DirectControl>(*older_back).input;
  ASSERT_TRUE(older_input.has_value());
  EXPECT_EQ(*older_input,
            (DirectInput{.throttle = 100, .steer = 0, .course = std::nullopt, .look = 5, .pitch = -6, .fire = true}));

  const Bytes current = encode_in(false, command);
  EXPECT_EQ(to_hex(current),
            to_hex(hex("14000000 01 07000000 03000000 01 25 00 01 e8030000 05000000 faffffff 01")));
  EXPECT_EQ(decode_in(false, current), command);

  // Any stored byte reads by its sign: the older layout has no other throttle.
  const struct {
    std::uint8_t stored;
    std::int8_t read;
  } signs[] = {{0x01, 100}, {0x7f, 100}, {0x00, 0}, {0xff, -100}, {0x80, -100}};
  for (const auto& sign : signs) {
    Bytes bytes = older;
    bytes[14] = std::byte{sign.stored};
    const auto back = decode_in(true, bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::get<Command::DirectControl>(*back).input->throttle, sign.read) << int{sign.stored};
  }
}

TEST(CommandBinary, OutOfRangeTagsAndBadFlagBytesAreRefused) {
  const struct {
    std::string name;
    std::string bytes;
    ErrorKind kind;
    std::size_t offset;
    std::string expected;
  } cases[] = {
      {"command tag 22", "16000000 00", ErrorKind::InvalidValue, 0, "variant index 0 <= i < 22"},
      {"command tag 0xffffffff", "ffffffff", ErrorKind::InvalidValue, 0, "variant index 0 <= i < 22"},
      {"order tag 23", "00000000 01 0000000000000000 17000000", ErrorKind::InvalidValue, 13,
       "variant index 0 <= i < 23"},
      {"target tag 3", "00000000 01 0000000000000000 01000000 03000000", ErrorKind::InvalidValue, 17,
       "variant index 0 <= i < 3"},
      {"shape tag 3", "0f000000 01 0000000000000000 12000000 00 03000000", ErrorKind::InvalidValue, 18,
       "variant index 0 <= i < 3"},
      {"signal kind 6", "10000000 01 06000000", ErrorKind::InvalidValue, 5, "variant index 0 <= i < 6"},
      {"cheat tag 11", "0d000000 01 0b000000", ErrorKind::InvalidValue, 5, "variant index 0 <= i < 11"},
      {"queue byte 2", "00000000 01 0000000000000000 12000000 02", ErrorKind::InvalidBool, 17, ""},
      {"presence byte 2", "14000000 01 07000000 03000000 02", ErrorKind::InvalidTag, 13, ""},
      {"wait-attacked presence 5", "13000000 01 0000000000000000 00000000 0d000000 05", ErrorKind::InvalidTag, 21,
       ""},
  };
  for (const auto& c : cases) {
    const auto result = binary::decode<Command>(hex(c.bytes));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().kind, c.kind) << c.name << ": " << result.error().message();
    EXPECT_EQ(result.error().offset, c.offset) << c.name;
    EXPECT_EQ(result.error().expected, c.expected) << c.name;
    if (!c.expected.empty()) {
      EXPECT_NE(result.error().message().find(c.expected), std::string::npos) << result.error().message();
    }
  }
}

TEST(CommandBinary, BytesAfterTheValueAreRefused) {
  Bytes bytes = binary::encode(Command{Command::HandOver{.player = 1}});
  bytes.push_back(std::byte{0});
  const auto result = binary::decode<Command>(bytes);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, ErrorKind::TrailingBytes);
  EXPECT_EQ(result.error().message(), "Slice had bytes remaining after deserialization");
}

TEST(CommandBinary, UnitListsAreBoundedAtOneMillionIds) {
  Command::SelfDestruct full{.player = 1};
  full.units.resize(binary::kMaxListItems, UnitId{3, 4});
  const Bytes bytes = binary::encode(Command{full});
  ASSERT_EQ(bytes.size(), 13 + 8 * binary::kMaxListItems);
  EXPECT_EQ(binary::decode<Command>(bytes), Command{full});

  // A count one above the bound fails at the count, though the input holds far fewer ids than it
  // claims: no element is read.
  const Bytes over = hex("06000000 01 41420f0000000000 0100000002000000");
  const auto refused = binary::decode<Command>(over);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::SequenceLimit);
  EXPECT_EQ(refused.error().offset, 5u);
  EXPECT_EQ(refused.error().message(), "sequence item limit exceeded");

  const Bytes spots_over = hex("0f000000 01 0000000000000000 12000000 00 02000000 41420f0000000000");
  const auto spots_refused = binary::decode<Command>(spots_over);
  ASSERT_FALSE(spots_refused.has_value());
  EXPECT_EQ(spots_refused.error().kind, ErrorKind::SequenceLimit);
}

// However large a count the input declares, the reserved room stays within 1 MiB until the
// elements are really there.
template <class T>
void expect_bounded_reservation(std::size_t most_reserved) {
  Bytes bytes = hex("40420f0000000000");  // 1,000,000 declared
  bytes.resize(bytes.size() + 3 * sizeof(T));
  binary::Decoder decoder(bytes);
  std::vector<T> values;
  binary::read_bounded(decoder, values, binary::kMaxListItems);
  ASSERT_FALSE(decoder.ok());
  EXPECT_EQ(decoder.error()->kind, ErrorKind::UnexpectedEnd);
  EXPECT_EQ(values.size(), 3u);
  EXPECT_EQ(values.capacity(), most_reserved);
  EXPECT_LE(values.capacity() * sizeof(T), binary::kMaxListReserveBytes);
}

TEST(CommandBinary, DeclaredCountsReserveAtMostOneMebibyte) {
  expect_bounded_reservation<UnitId>(131'072);
  expect_bounded_reservation<FxVec3>(43'690);
}

TEST(CommandBinary, ListRoomGrowsByDoublingUpToTheDeclaredCount) {
  const std::uint64_t count = 131'072 + 5;
  Bytes bytes = hex(fmt::format("{:02x}{:02x}{:02x}0000000000", count & 0xff, (count >> 8) & 0xff, count >> 16));
  bytes.resize(bytes.size() + count * 8);
  binary::Decoder decoder(bytes);
  std::vector<UnitId> values;
  binary::read_bounded(decoder, values, binary::kMaxListItems);
  ASSERT_TRUE(decoder.ok());
  EXPECT_EQ(values.size(), count);
  EXPECT_EQ(values.capacity(), count);
}

TEST(CommandBinary, SizeCountFailsOncePastItsBudget) {
  const Command command = Command::SetActive{.player = 1, .units = {{1, 1}, {2, 2}}, .on = true};
  EXPECT_EQ(binary::encoded_size(command, 30), 30u);
  const auto over = binary::encoded_size(command, 29);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind, ErrorKind::SizeLimit);
}

// A stand-in for a record body: a counted list of commands.
std::vector<Command> read_body(binary::Decoder& decoder) {
  std::vector<Command> commands;
  binary::read_bounded(decoder, commands, 64);
  return commands;
}

TEST(CommandBinary, RecordReadsRestoreTheLayoutFlagOnEveryExit) {
  const std::vector<Command> body = {
      Command::HandOver{.player = 1},
      Command::DirectControl{.player = 1, .unit = {2, 2}, .input = DirectInput{.throttle = 100, .look = 1}}};
  const Bytes older = unit::with_inputs_before_course(true, [&] { return binary::encode(body); });
  ASSERT_EQ(older.size(), 8 + 5 + 25u);

  EXPECT_FALSE(unit::inputs_before_course());
  const auto read = unit::with_inputs_before_course(true, older, read_body);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, body);
  EXPECT_FALSE(unit::inputs_before_course());

  Bytes longer = older;
  longer.push_back(std::byte{0});
  const auto refused = unit::with_inputs_before_course(true, longer, read_body);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Slice had bytes remaining after deserialization");
  EXPECT_FALSE(unit::inputs_before_course());

  // Nested: the inner work's flag is dropped when it ends, whichever way it ends.
  unit::with_inputs_before_course(true, [&] {
    const Bytes cut(older.begin(), older.end() - 1);
    EXPECT_FALSE(unit::with_inputs_before_course(false, cut, read_body).has_value());
    EXPECT_TRUE(unit::inputs_before_course());
    EXPECT_THROW(unit::with_inputs_before_course(false, [] { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_TRUE(unit::inputs_before_course());
  });
  EXPECT_FALSE(unit::inputs_before_course());
}

TEST(CommandBinary, TheLayoutFlagBelongsToTheThread) {
  bool other_thread_saw = true;
  unit::with_inputs_before_course(true, [&] {
    std::thread other([&] { other_thread_saw = unit::inputs_before_course(); });
    other.join();
  });
  EXPECT_FALSE(other_thread_saw);
}

TEST(CommandBinary, DecoderBudgetLimitsWhatAReadConsumes) {
  const Bytes bytes = binary::encode(Command{Command::SetShootAll{.player = 1, .on = true}});
  binary::Decoder exact(bytes, 6);
  Command command;
  read(exact, command);
  EXPECT_TRUE(exact.ok());

  binary::Decoder short_budget(bytes, 5);
  read(short_budget, command);
  ASSERT_FALSE(short_budget.ok());
  EXPECT_EQ(short_budget.error()->kind, ErrorKind::SizeLimit);
  EXPECT_EQ(short_budget.error()->offset, 5u);
}

TEST(OrderEq, OrdersAreEqualExactlyWhenVariantAndPayloadAre) {
  const UnitId a{1, 1};
  const UnitId b{1, 2};
  const struct {
    Order left;
    Order right;
    bool equal;
  } cases[] = {
      {Order::Move{point(1, 2, 3)}, Order::Move{point(1, 2, 3)}, true},
      {Order::Move{point(1, 2, 3)}, Order::Move{point(1, 2, 4)}, false},
      {Order::Move{point(1, 2, 3)}, Order::Fight{point(1, 2, 3)}, false},
      {Order::Attack{unit::Target::Unit{a}}, Order::Attack{unit::Target::Unit{a}}, true},
      {Order::Attack{unit::Target::Unit{a}}, Order::Attack{unit::Target::Unit{b}}, false},
      {Order::Attack{unit::Target::Projectile{1}}, Order::Attack{unit::Target::Unit{{1, 0}}}, false},
      {Order::Attack{unit::Target::Ground{point(0, 0, 0)}}, Order::ManualFire{unit::Target::Ground{point(0, 0, 0)}},
       false},
      {Order::WaitAttacked{}, Order::WaitAttacked{}, true},
      {Order::WaitAttacked{}, Order::WaitAttacked{a}, false},
      {Order::WaitAttacked{a}, Order::WaitAttacked{a}, true},
      {Order::WaitAttacked{a}, Order::WaitAttacked{b}, false},
      {Order::Build{1, point(1, 1, 1)}, Order::Build{2, point(1, 1, 1)}, false},
      {Order::Enhance{.index = 1, .remove = false}, Order::Enhance{.index = 1, .remove = true}, false},
      {Order::Stop{}, Order::Stop{}, true},
      {Order::Reclaim{4}, Order::Resurrect{4}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].left == cases[i].right, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].right == cases[i].left, cases[i].equal) << "case " << i;
  }
}

}  // namespace
}  // namespace zarn_sim
