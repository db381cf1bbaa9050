# The Windows programs: cross-compiled with mingw-w64 in a build folder of
# their own (a fixture shared by the tests below) and run under Wine.
set(WINDOWS_BUILD_DIR ${CMAKE_CURRENT_BINARY_DIR}/windows-cross)
set(WINDOWS_SONGC "")
if(TARGET quillmoor-songc)
  set(WINDOWS_SONGC $<TARGET_FILE:quillmoor-songc>)
endif()
add_test(NAME windows_cross_build
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_cross_build.sh
                 ${CMAKE_SOURCE_DIR} ${WINDOWS_BUILD_DIR} ${WINDOWS_SONGC})
set_tests_properties(windows_cross_build PROPERTIES
                     FIXTURES_SETUP windows_programs TIMEOUT 1200 SKIP_RETURN_CODE 77)

add_test(NAME windows_render_matches_native
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/retry_once.sh
                 bash ${CMAKE_CURRENT_LIST_DIR}/windows_render_test.sh
                 $<TARGET_FILE:quillmoor-render>
                 ${WINDOWS_BUILD_DIR}/tools/render/quillmoor-render.exe)
set_tests_properties(windows_render_matches_native PROPERTIES
                     FIXTURES_REQUIRED windows_programs TIMEOUT 1200 SKIP_RETURN_CODE 77)

add_executable(envelope_match ${CMAKE_CURRENT_LIST_DIR}/envelope_match.cpp)
add_test(NAME windows_player
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_player_test.sh
                 ${WINDOWS_BUILD_DIR}/app/quillmoor.exe
                 ${WINDOWS_BUILD_DIR}/tests/windows/quillmoor-fixed-tick.exe
                 ${WINDOWS_BUILD_DIR}/tests/windows/message_box_probe.exe
                 $<TARGET_FILE:quillmoor-render> $<TARGET_FILE:envelope_match>)
set_tests_properties(windows_player PROPERTIES
                     FIXTURES_REQUIRED windows_programs TIMEOUT 900 SKIP_RETURN_CODE 77
                     # It streams in real time: alone, it never competes for the two cores.
                     RUN_SERIAL ON)
