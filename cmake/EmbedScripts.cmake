# cmake -DOUTPUT=file.cpp -DINPUTS="a.inf;b.inf" -P EmbedScripts.cmake
# Writes the built-in driver scripts as a C++ table of (resource name, text): the name is the
# file name without its extension, the text the file's bytes unchanged.
set(entries "")
foreach(input IN LISTS INPUTS)
  get_filename_component(name ${input} NAME_WE)
  file(READ ${input} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1\"\"" bytes "${hex}")
  string(APPEND entries "    {\"${name}\", std::string_view(\"${bytes}\", ${size})},\n")
endforeach()
file(WRITE ${OUTPUT}.tmp
  "// Generated from src/script_driver/scripts by cmake/EmbedScripts.cmake. Do not edit.\n"
  "#include \"script_driver/builtin_scripts.h\"\n\n"
  "namespace tavorel::script_driver {\n\n"
  "const std::vector<BuiltinScriptFile>& BuiltinScripts() {\n"
  "  static const std::vector<BuiltinScriptFile> files = {\n${entries}  };\n"
  "  return files;\n}\n\n"
  "}  // namespace tavorel::script_driver\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
