# Writes OUTPUT, a C++ file that defines the array ARRAY (kStarterDatabases when not given)
# from the files NAMES (comma separated) in FOLDER, byte for byte. Run at build time (cmake -P),
# so that an edited database is built in again.
if(NOT ARRAY)
  set(ARRAY kStarterDatabases)
endif()
string(REPLACE "," ";" names "${NAMES}")
list(LENGTH names count)
set(entries "")
foreach(name IN LISTS names)
  file(READ "${FOLDER}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR length "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND entries "    {\"${name}\", std::string_view(\"${escaped}\", ${length})},\n")
endforeach()
file(WRITE "${OUTPUT}" "// Made by cmake/embed_databases.cmake from database/: do not edit.\n"
     "#include \"tansel/starter_databases.h\"\n\n"
     "const StarterDatabase ${ARRAY}[${count}] = {\n${entries}};\n")
