# Included by the top level in a web build (the generated piece is made there).
# The WebAssembly engine and the page that plays it. The engine is built from
# the native programs' engine sources, less the sound output (the worklet
# streams the blocks), with the heap and clock of platform/web/;
# web/engine_entry.cpp is all that is added.
set(WEB_ENGINE_SOURCES ${ENGINE_SOURCES})
list(FILTER WEB_ENGINE_SOURCES EXCLUDE REGEX "/audio/")
# Two modules of the same engine: quillmoor.wasm runs the SIMD128 kernels
# (the page's first choice), quillmoor-plain.wasm the plain ones, for the
# browsers whose WebAssembly.validate refuses SIMD.
set(WEB_EXPORTS _quillmoor_song_buffer _quillmoor_start _quillmoor_song_blocks _quillmoor_render_block)
list(JOIN WEB_EXPORTS "," WEB_EXPORT_LIST)
function(add_web_engine target output)
  add_executable(${target} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/engine_entry.cpp ${WEB_ENGINE_SOURCES}
    ${CMAKE_SOURCE_DIR}/platform/tick.cpp ${CMAKE_SOURCE_DIR}/platform/web/heap.cpp
    ${CMAKE_SOURCE_DIR}/platform/web/system_tick.cpp)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_definitions(${target} PRIVATE QUILLMOOR_VERSION="${PROJECT_VERSION}")
  target_compile_options(${target} PRIVATE ${ARGN})
  # A module without a loader of its own: the page, the worklet and the tests
  # instantiate it themselves, so its only imports are what the C library asks.
  target_link_options(${target} PRIVATE ${ARGN}
    -sSTANDALONE_WASM --no-entry -sEXPORTED_FUNCTIONS=${WEB_EXPORT_LIST}
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=65536)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output} SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)
endfunction()
add_web_engine(quillmoor_web quillmoor -msimd128)
add_web_engine(quillmoor_web_plain quillmoor-plain)

# The studio's module: the same engine (SIMD) with the piece compiler's
# library and web/studio_entry.cpp. The library is every file of
# tools/songc/ but the command line's own (its main, the preset commands and
# the LV2 reader: presets are read only by the native compiler), with the
# tools' file helpers; what the page never calls is left out by the linker.
file(GLOB STUDIO_COMPILER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/songc/*.cpp
     ${CMAKE_SOURCE_DIR}/tools/files/*.cpp)
list(FILTER STUDIO_COMPILER_SOURCES EXCLUDE REGEX "/(songc_main|preset_commands|lv2_preset_reader)\\.cpp$")
set(STUDIO_EXPORTS ${WEB_EXPORTS} _studio_input _studio_bytes _studio_bytes_size _studio_text _studio_text_size
    _studio_add_midi _studio_compile _studio_decompile _studio_export_midi _studio_params _studio_start
    _studio_mute _studio_levels _studio_render_block _studio_switch_begin _studio_switch_step _studio_switch_taken)
list(JOIN STUDIO_EXPORTS "," STUDIO_EXPORT_LIST)
set(STUDIO_ENGINE_SOURCES ${WEB_ENGINE_SOURCES})
list(REMOVE_ITEM STUDIO_ENGINE_SOURCES ${PIECE_CPP})
add_executable(quillmoor_studio ${CMAKE_CURRENT_LIST_DIR}/studio_entry.cpp ${CMAKE_CURRENT_LIST_DIR}/engine_entry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/studio_piece.cpp ${STUDIO_ENGINE_SOURCES} ${STUDIO_COMPILER_SOURCES}
  ${CMAKE_SOURCE_DIR}/platform/tick.cpp ${CMAKE_SOURCE_DIR}/platform/web/heap.cpp
  ${CMAKE_SOURCE_DIR}/platform/web/system_tick.cpp)
target_include_directories(quillmoor_studio PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tools/songc
                           ${CMAKE_SOURCE_DIR}/tools/files)
target_compile_definitions(quillmoor_studio PRIVATE QUILLMOOR_VERSION="${PROJECT_VERSION}")
target_compile_options(quillmoor_studio PRIVATE -msimd128)
# The compiler runs once per edit, not per block: it is built for size.
set_source_files_properties(${STUDIO_COMPILER_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/studio_entry.cpp
                            TARGET_DIRECTORY quillmoor_studio PROPERTIES COMPILE_OPTIONS -Os)
target_link_options(quillmoor_studio PRIVATE -msimd128
  -sSTANDALONE_WASM --no-entry -sEXPORTED_FUNCTIONS=${STUDIO_EXPORT_LIST}
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144)
set_target_properties(quillmoor_studio PROPERTIES
  OUTPUT_NAME quillmoor-studio SUFFIX .wasm RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web)

# The studio's editor: CodeMirror from npm (web/editor/package-lock.json),
# bundled by esbuild into editor.bundle.js. Where npm or its registry cannot
# be had, no bundle is made and the studio falls back to a plain text area.
set(STUDIO_EDITOR_BUNDLE ${CMAKE_BINARY_DIR}/web/editor.bundle.js)
file(GLOB STUDIO_EDITOR_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/editor/*.js
     ${CMAKE_CURRENT_LIST_DIR}/editor/package*.json)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/editor/bundle.stamp
  COMMAND ${CMAKE_COMMAND} -DEDITOR_SOURCE=${CMAKE_CURRENT_LIST_DIR}/editor -DWORK=${CMAKE_BINARY_DIR}/editor
          -DBUNDLE=${STUDIO_EDITOR_BUNDLE} -P ${CMAKE_CURRENT_LIST_DIR}/editor/bundle.cmake
  DEPENDS ${STUDIO_EDITOR_FILES} ${CMAKE_CURRENT_LIST_DIR}/editor/bundle.cmake
  COMMENT "Bundling the studio's editor")
add_custom_target(quillmoor_studio_editor ALL DEPENDS ${CMAKE_BINARY_DIR}/editor/bundle.stamp)

# The studio's examples: the built-in piece, and two short sources of the
# song language's guide (its first piece and its waltz in 3/4).
configure_file(${PIECE_SOURCE} ${CMAKE_BINARY_DIR}/web/examples/piece.song COPYONLY)
file(READ ${CMAKE_SOURCE_DIR}/docs/song-language.md SONG_LANGUAGE_GUIDE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/song-language.md)
string(REGEX MATCHALL "```song\n[^`]*```" GUIDE_EXAMPLES "${SONG_LANGUAGE_GUIDE}")
set(STUDIO_EXAMPLES)
foreach(example ${GUIDE_EXAMPLES})
  if(example MATCHES "First Steps" OR example MATCHES "waltz")
    string(REGEX REPLACE "^```song\n(.*)```$" "\\1" example "${example}")
    list(LENGTH STUDIO_EXAMPLES count)
    file(WRITE ${CMAKE_BINARY_DIR}/web/examples/guide-${count}.song "${example}")
    list(APPEND STUDIO_EXAMPLES ${count})
  endif()
endforeach()

# The page's own files go beside the module: the build's web folder is what
# a static server serves.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_LIST_DIR}/*.html ${CMAKE_CURRENT_LIST_DIR}/*.js ${CMAKE_CURRENT_LIST_DIR}/*.css)
set(WEB_PAGE_COPIES)
foreach(file ${WEB_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/web/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${CMAKE_BINARY_DIR}/web/${name}
    DEPENDS ${file})
  list(APPEND WEB_PAGE_COPIES ${CMAKE_BINARY_DIR}/web/${name})
endforeach()
add_custom_target(quillmoor_web_page ALL DEPENDS ${WEB_PAGE_COPIES})
