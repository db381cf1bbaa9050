# The page and its WebAssembly engine: built with emscripten in a folder of
# their own (a fixture shared by the tests below), checked against the native
# render under Node and in headless Chromium, and played in Chromium (also
# with its CPU throttled).
if(NOT TARGET quillmoor-render OR NOT TARGET quillmoor-songc)
  return()
endif()
find_program(NODE_PROGRAM node)
if(NOT NODE_PROGRAM)
  message(STATUS "node not found: the web tests are left out")
  return()
endif()
set(WEB_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/web-build)
set(WEB_TESTS ${CMAKE_CURRENT_LIST_DIR}/../web)
add_test(NAME web_build
         COMMAND bash ${WEB_TESTS}/web_build.sh ${CMAKE_SOURCE_DIR} ${WEB_BUILD_DIR}
                 $<TARGET_FILE:quillmoor-songc>)
set_tests_properties(web_build PROPERTIES FIXTURES_SETUP web_engine TIMEOUT 900 SKIP_RETURN_CODE 77)

# The small songs behind the pinned renders, as image files for the module.
add_executable(pinned_song_images ${WEB_TESTS}/pinned_song_images.cpp ${TEST_HELPERS})
# The helpers check what they build with the test framework's assertions.
target_link_libraries(pinned_song_images PRIVATE quillmoor_engine GTest::gtest)
target_include_directories(pinned_song_images PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set(WEB_RENDER_ARGS ${WEB_BUILD_DIR}/web $<TARGET_FILE:quillmoor-render> $<TARGET_FILE:pinned_song_images>)
add_test(NAME web_render_node
         COMMAND ${NODE_PROGRAM} --no-experimental-fetch ${WEB_TESTS}/render_match_test.js node ${WEB_RENDER_ARGS})
add_test(NAME web_render_chromium
         COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/render_match_test.js chromium ${WEB_RENDER_ARGS})
add_test(NAME web_page COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/page_test.js ${WEB_BUILD_DIR}/web)
# A few seconds played with the CPU throttled 4x: the worklet's underrun count
# and headroom reach the page (the whole piece is a measurement run by hand).
add_test(NAME web_throttled_play
         COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/throttled_play.js ${WEB_BUILD_DIR}/web --seconds 6 --rate 4)
# An engine a hundred times slower than here cannot keep up: the count must show it.
add_test(NAME web_starved_play
         COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/throttled_play.js ${WEB_BUILD_DIR}/web --seconds 3 --slowdown 100
                 --require-underruns)
# The studio: a link's source compiled and rendered as quillmoor-render does,
# errors underlined while the sound goes on, the arrangement (its screenshot
# is kept in studio-artefacts/), the first load on a throttled processor.
add_test(NAME web_studio
         COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/studio_test.js ${WEB_BUILD_DIR}/web $<TARGET_FILE:quillmoor-render>
                 ${CMAKE_CURRENT_BINARY_DIR}/studio-artefacts)
# The studio's module under Node: it compiles, decompiles and measures as the native tools do.
add_test(NAME web_studio_module
         COMMAND ${NODE_PROGRAM} ${WEB_TESTS}/studio_module_test.js ${WEB_BUILD_DIR}/web
                 $<TARGET_FILE:quillmoor-songc> $<TARGET_FILE:quillmoor-render> ${CMAKE_SOURCE_DIR})
set_tests_properties(web_render_node web_render_chromium web_page web_throttled_play web_starved_play web_studio
                     web_studio_module PROPERTIES
                     FIXTURES_REQUIRED web_engine TIMEOUT 900 SKIP_RETURN_CODE 77)
# It times a first load: nothing else runs beside it.
set_tests_properties(web_studio PROPERTIES RUN_SERIAL ON)
