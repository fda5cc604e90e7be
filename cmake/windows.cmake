# Windows build settings of talvbarcd.dll, included by the top-level build.

target_link_libraries(talvcore PUBLIC gdi32 user32)
# Programs linking the objects statically (the tests) call the nine
# functions directly, not through the DLL's import table.
target_compile_definitions(talvstatic INTERFACE TALV_BUILDING_LIBRARY)
if(NOT TALV_BUILD_SHARED)
  target_link_libraries(talvbarcd PUBLIC gdi32 user32)
  return()
endif()

# The export table: plain and decorated names of the nine functions.
target_sources(talvbarcd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/talvbarcd.def)
# The DLL carries no "lib" prefix; its import library is libtalvbarcd.dll.a.
set_target_properties(talvbarcd PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
target_link_libraries(talvbarcd PRIVATE gdi32 user32)

# The linker's own import library would import the decorated names under a
# second underscore; this one maps each symbol to its decorated export.
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES ${TALV_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
endif()
add_custom_command(TARGET talvbarcd POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} -d ${CMAKE_CURRENT_LIST_DIR}/talvbarcd-import.def
          -D talvbarcd.dll -l $<TARGET_LINKER_FILE:talvbarcd>
  VERBATIM)
