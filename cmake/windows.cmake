# Windows specifics of talvbarcd.dll, included by the top-level build.

# The export table: plain and decorated names of the nine functions.
target_sources(talvbarcd PRIVATE ${CMAKE_CURRENT_LIST_DIR}/talvbarcd.def)
# The DLL carries no "lib" prefix; its import library is libtalvbarcd.dll.a.
set_target_properties(talvbarcd PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
target_link_libraries(talvbarcd PRIVATE gdi32 user32)
target_link_libraries(talvcore PUBLIC gdi32 user32)
