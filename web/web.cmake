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
