#include "zarn_sim/testing/cob_assembler.hpp"

#include <cstdlib>
#include <utility>

#include "zarn_formats/testing/cob_writer.hpp"

namespace zarn_sim::testing {

CobAssembler& CobAssembler::function(std::string name) {
  functions_.emplace_back(std::move(name), static_cast<std::uint32_t>(code_.size()));
  return *this;
}

CobAssembler& CobAssembler::emit(std::uint32_t word, std::initializer_list<std::int32_t> operands) {
  code_.push_back(word);
  for (const std::int32_t operand : operands) {
    code_.push_back(static_cast<std::uint32_t>(operand));
  }
  return *this;
}

CobAssembler& CobAssembler::push(std::int32_t value) { return emit(op::kPushConst, {value}); }

CobAssembler& CobAssembler::pieces(std::vector<std::string> names) {
  pieces_ = std::move(names);
  return *this;
}

CobAssembler& CobAssembler::sounds(std::vector<std::string> names) {
  sounds_ = std::move(names);
  return *this;
}

CobAssembler& CobAssembler::statics(std::uint32_t count) {
  static_count_ = count;
  return *this;
}

void CobAssembler::patch(std::int32_t index, std::int32_t word) {
  code_.at(static_cast<std::size_t>(index)) = static_cast<std::uint32_t>(word);
}

zarn_base::Bytes CobAssembler::bytes() const {
  zarn_formats::testing::CobFixture fixture;
  fixture.version = 6;
  fixture.functions = functions_;
  fixture.pieces = pieces_;
  fixture.code = code_;
  fixture.static_count = static_cast<std::int32_t>(static_count_);
  fixture.sounds = sounds_;
  return zarn_formats::testing::write_cob(fixture);
}

zarn_formats::cob::CobScript CobAssembler::script() const {
  auto parsed = zarn_formats::cob::CobScript::parse(bytes());
  if (!parsed) {
    std::abort();  // an assembler fixture the reader refuses is a broken test
  }
  return std::move(*parsed);
}

CobAssembler busy_script() {
  CobAssembler assembler;
  assembler.statics(2).function("Create");
  const std::int32_t top = assembler.here();
  assembler.push(1).push(2000).emit(op::kRand).emit(op::kPopStatic, {0})
      .push(1).push(0).push(1).emit(op::kRand).emit(op::kSet)
      .push(75).emit(op::kPushStatic, {0}).push(0).push(0).push(0).emit(op::kGet).emit(op::kPopStatic, {1})
      .emit(op::kPlaySound, {0}).push(30).emit(op::kSleep).emit(op::kJump, {top})
      .function("Activate").emit(op::kReturn)
      .function("Deactivate").emit(op::kReturn);
  return assembler;
}

}  // namespace zarn_sim::testing
