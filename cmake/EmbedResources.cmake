# Run by aw_embed_resources (Resources.cmake) as a script at build time:
#   cmake -DOUTPUT=<file.cpp> -DENTRIES=<name>=<file>|<name>=<file>... -P EmbedResources.cmake
# Writes the resource table that app/ResourceTable.h declares.
string(REPLACE "|" ";" entries "${ENTRIES}")
set(arrays "")
set(rows "")
set(index 0)
foreach(entry ${entries})
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} name)
  math(EXPR value_start "${split} + 1")
  string(SUBSTRING "${entry}" ${value_start} -1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  if(size EQUAL 0)
    # C++ has no array of no elements.
    message(FATAL_ERROR "resource ${name}: ${file} is empty")
  endif()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "// ${name}: ${size} bytes\nconstexpr unsigned char kData${index}[] = {\n    ${bytes}};\n\n")
  string(APPEND rows "    {\"${name}\", kData${index}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated at build time by cmake/EmbedResources.cmake; do not edit.
#include \"app/ResourceTable.h\"

namespace aw::ResourceTable {

namespace {

${arrays}constexpr Entry kEntries[] = {
${rows}};

}  // namespace

std::span<const Entry> Entries() noexcept {
    return kEntries;
}

}  // namespace aw::ResourceTable
")
file(WRITE "${OUTPUT}" "${text}")
