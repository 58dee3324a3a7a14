# Run-time libraries: shared objects that the program loads with dlopen from
# its own directory and binds by export name with dlsym.
#
#   vidorra_runtime_library(<name> SOURCES <files>... EXPORTS <names>...)
#
# builds <name>.so (no "lib" prefix) into the program directory. The export
# names are given in UTF-8; each exported function carries the GBK byte
# spelling of its name as its symbol (an asm label on an extern "C"
# function in the library's source). Everything else stays inside the
# library: hidden visibility by default, static archives linked in keep
# their symbols local, and a version script lists the exports as the only
# global symbols.
#
#   vidorra_exports_test(<name>)
#
# registers a test that reads the library's dynamic symbol table with nm and
# fails unless it defines exactly the GBK spellings of the export names.
# It is a separate call because tests can only be added once testing is
# enabled (tests/CMakeLists.txt).

find_program(VIDORRA_ICONV iconv REQUIRED)

function(vidorra_runtime_library name)
  cmake_parse_arguments(L "" "" "SOURCES;EXPORTS" ${ARGN})
  if(NOT L_EXPORTS)
    message(FATAL_ERROR "vidorra_runtime_library(${name}): no EXPORTS given")
  endif()

  # The version script is written in UTF-8 and turned into GBK at build
  # time, so the names in it are byte for byte the symbols the source makes.
  set(globals "")
  foreach(export IN LISTS L_EXPORTS)
    string(APPEND globals "    \"${export}\";\n")
  endforeach()
  set(map_utf8 ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.utf8.map)
  set(map_gbk ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(CONFIGURE OUTPUT ${map_utf8}
       CONTENT "{\n  global:\n${globals}  local:\n    *;\n};\n" @ONLY)
  add_custom_command(
    OUTPUT ${map_gbk}
    COMMAND ${VIDORRA_ICONV} -f UTF-8 -t GBK -o ${map_gbk} ${map_utf8}
    DEPENDS ${map_utf8}
    COMMENT "Writing the export list of ${name}.so in GBK")

  add_library(${name} MODULE ${L_SOURCES} ${map_gbk})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${name}
    SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${VIDORRA_PROGRAM_DIR}
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${map_gbk}
    VIDORRA_EXPORTS "${L_EXPORTS}")
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${map_gbk}
    -Wl,--exclude-libs,ALL
    -Wl,-z,defs)
endfunction()

function(vidorra_exports_test name)
  get_target_property(exports ${name} VIDORRA_EXPORTS)
  add_test(NAME ${name}_exports
           COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_exports.sh
                   ${CMAKE_NM} ${VIDORRA_ICONV} $<TARGET_FILE:${name}> ${exports})
endfunction()
