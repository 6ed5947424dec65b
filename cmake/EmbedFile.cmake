# Writes a C++ source that holds a file's bytes as an array, for a program that carries a file
# inside itself. Run as a script:
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<identifier> -P EmbedFile.cmake
# The source defines `char const <NAME>[]` (the bytes and a terminating zero) and
# `std::size_t const <NAME>Size` (the bytes without it), both in namespace <NAMESPACE>. An array
# rather than a string literal, whose length MSVC limits.
foreach(variable INPUT OUTPUT NAMESPACE NAME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "EmbedFile.cmake needs -D${variable}=...")
  endif()
endforeach()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
# Lines of 32 bytes keep the source readable by editors and compilers alike.
string(REPEAT "[0-9a-f]" 64 line_pattern)
string(REGEX REPLACE "${line_pattern}" "\\0\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cmake/EmbedFile.cmake; do not edit.\n"
  "#include <cstddef>\n\nnamespace ${NAMESPACE} {\n\n"
  "extern char const ${NAME}[];\nextern std::size_t const ${NAME}Size;\n\n"
  "char const ${NAME}[] = {\n${bytes}'\\0'};\n"
  "std::size_t const ${NAME}Size = ${size};\n\n}  // namespace ${NAMESPACE}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
