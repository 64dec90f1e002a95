// Reading and writing each table of the settings record.
#pragma once

#include "toml_io.hpp"
#include "zarn_config/config.hpp"

namespace zarn_config::detail {

void read_table(Reader& reader, Launcher& out);
void read_table(Reader& reader, Updates& out);
void read_table(Reader& reader, Mods& out);
void read_table(Reader& reader, Gameplay& out);
void read_table(Reader& reader, Graphics& out);
void read_table(Reader& reader, Audio& out);
void read_table(Reader& reader, Keys& out);
void read_table(Reader& reader, maps::Maps& out);

zarn_toml::Table write_table(const Launcher& value);
zarn_toml::Table write_table(const Updates& value);
zarn_toml::Table write_table(const Mods& value);
zarn_toml::Table write_table(const Gameplay& value);
zarn_toml::Table write_table(const Graphics& value);
zarn_toml::Table write_table(const Audio& value);
zarn_toml::Table write_table(const Keys& value);
zarn_toml::Table write_table(const maps::Maps& value);

}  // namespace zarn_config::detail
