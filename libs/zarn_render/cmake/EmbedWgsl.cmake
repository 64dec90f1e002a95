# Turns WGSL files into C++ string data at build time.
#
# As a function, from a CMakeLists.txt:
#   zarn_embed_wgsl(<target> <output.cpp> FILES <file.wgsl>...)
# adds to <target> a generated source that defines, for each file, the text
# zarn_render::shaders::wgsl::<stem> and an entry of the table zarn_render::shaders::builtin_texts()
# under the file's name. The source is made again whenever one of the files changes.
#
# As a script (cmake -P), it writes that source: -DOUTPUT=<file.cpp> -DFILES=<a.wgsl|b.wgsl>.

if(CMAKE_SCRIPT_MODE_FILE)
  string(REPLACE "|" ";" FILES "${FILES}")
  set(code "// Made at build time from the renderer's WGSL files; do not edit.\n")
  string(APPEND code "#include \"zarn_render/shaders.hpp\"\n\nnamespace zarn_render::shaders {\n")
  string(APPEND code "namespace {\n")
  set(table "")
  set(names "")
  foreach(file IN LISTS FILES)
    get_filename_component(name "${file}" NAME)
    get_filename_component(stem "${file}" NAME_WE)
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
    string(APPEND code "constexpr char k_${stem}[] = {${bytes}'\\0'};\n")
    list(APPEND names "${name}")
    set(entry_${name} "{\"${name}\", std::string_view(k_${stem}, ${size})}")
  endforeach()
  string(APPEND code "}  // namespace\n\nnamespace wgsl {\n")
  foreach(file IN LISTS FILES)
    get_filename_component(stem "${file}" NAME_WE)
    file(SIZE "${file}" size)
    string(APPEND code "extern const std::string_view ${stem};\n")
    string(APPEND code "const std::string_view ${stem}(k_${stem}, ${size});\n")
  endforeach()
  string(APPEND code "}  // namespace wgsl\n\n")
  # The table is sorted by file name, so it can be searched by halves.
  list(SORT names)
  string(APPEND code "std::span<const BuiltinText> builtin_texts() {\n  static constexpr BuiltinText kTexts[] = {\n")
  foreach(name IN LISTS names)
    string(APPEND code "      ${entry_${name}},\n")
  endforeach()
  string(APPEND code "  };\n  return kTexts;\n}\n\n}  // namespace zarn_render::shaders\n")
  file(WRITE "${OUTPUT}.new" "${code}")
  file(RENAME "${OUTPUT}.new" "${OUTPUT}")
  return()
endif()

set(ZARN_EMBED_WGSL_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(zarn_embed_wgsl target output)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  set(files "")
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(absolute "${file}" ABSOLUTE)
    list(APPEND files "${absolute}")
  endforeach()
  list(JOIN files "|" files_argument)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DFILES=${files_argument}" -P "${ZARN_EMBED_WGSL_SCRIPT}"
    DEPENDS ${files} "${ZARN_EMBED_WGSL_SCRIPT}"
    COMMENT "Embedding the renderer's WGSL texts"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
