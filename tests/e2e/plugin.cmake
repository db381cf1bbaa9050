# The instrument plugin's tests: a test host on lilv loads the bundle from
# the build tree and checks it against the render tool, the piece's stems
# and the LV2 schemas.
if(NOT TARGET quillmoor_lv2)
  return()
endif()
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LV2 QUIET IMPORTED_TARGET lv2)
  pkg_check_modules(LILV QUIET IMPORTED_TARGET lilv-0)
endif()
if(NOT LILV_FOUND)
  message(STATUS "lilv not found (liblilv-dev): the plugin's tests are not built")
  return()
endif()
file(GLOB PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../plugin/*.cpp)
add_executable(quillmoor_plugin_tests ${PLUGIN_TEST_SOURCES})
# The engine before the piece: its song loader names the piece's image.
target_link_libraries(quillmoor_plugin_tests PRIVATE quillmoor_songc_core quillmoor_plugin_ports quillmoor_synthesis quillmoor_core
                      PkgConfig::LILV PkgConfig::LV2 GTest::gtest_main)
target_include_directories(quillmoor_plugin_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(quillmoor_plugin_tests PRIVATE
  QUILLMOOR_LV2_BUNDLE="${QUILLMOOR_LV2_BUNDLE}"
  QUILLMOOR_RENDER="$<TARGET_FILE:quillmoor-render>"
  QUILLMOOR_PIECE_SOURCE="${PIECE_SOURCE}"
  QUILLMOOR_PLUGIN_SOUNDS="${CMAKE_CURRENT_LIST_DIR}/../plugin/sounds"
  QUILLMOOR_SONGC_PROGRAM="$<TARGET_FILE:quillmoor-songc>"
  QUILLMOOR_PLUGIN_SESSIONS="${CMAKE_CURRENT_LIST_DIR}/../plugin/sessions")
add_dependencies(quillmoor_plugin_tests quillmoor_lv2_bundle quillmoor-render quillmoor-songc)
gtest_discover_tests(quillmoor_plugin_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)

# Not a test: prints the plugin's CPU time per voice for each piece sound.
add_executable(quillmoor_plugin_voice_cost ${CMAKE_CURRENT_LIST_DIR}/../plugin/cost/voice_cost.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../plugin/lv2_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/../plugin/plugin_fixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../plugin/allocation_counter.cpp)
target_link_libraries(quillmoor_plugin_voice_cost PRIVATE quillmoor_songc_core quillmoor_synthesis quillmoor_core
                      PkgConfig::LILV PkgConfig::LV2 GTest::gtest)
target_include_directories(quillmoor_plugin_voice_cost PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(quillmoor_plugin_voice_cost PRIVATE
  QUILLMOOR_LV2_BUNDLE="${QUILLMOOR_LV2_BUNDLE}"
  QUILLMOOR_RENDER="$<TARGET_FILE:quillmoor-render>"
  QUILLMOOR_PIECE_SOURCE="${PIECE_SOURCE}")
add_dependencies(quillmoor_plugin_voice_cost quillmoor_lv2_bundle)

# Not a test: the plugin's run() time under automation (bench/plugin).
add_executable(quillmoor-plugin-automation ${CMAKE_SOURCE_DIR}/bench/plugin/automation_main.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../plugin/lv2_test_host.cpp ${CMAKE_CURRENT_LIST_DIR}/../plugin/plugin_fixture.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../plugin/allocation_counter.cpp)
target_link_libraries(quillmoor-plugin-automation PRIVATE quillmoor_songc_core quillmoor_plugin_ports quillmoor_synthesis quillmoor_core
                      PkgConfig::LILV PkgConfig::LV2 GTest::gtest)
target_include_directories(quillmoor-plugin-automation PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(quillmoor-plugin-automation PRIVATE
  QUILLMOOR_LV2_BUNDLE="${QUILLMOOR_LV2_BUNDLE}"
  QUILLMOOR_RENDER="$<TARGET_FILE:quillmoor-render>"
  QUILLMOOR_PIECE_SOURCE="${PIECE_SOURCE}")
add_dependencies(quillmoor-plugin-automation quillmoor_lv2_bundle)

# The plugin in jalv on a JACK server with the dummy driver (skipped without them).
add_test(NAME plugin_in_jalv COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/plugin_jalv_test.sh ${QUILLMOOR_LV2_BUNDLE})
set_tests_properties(plugin_in_jalv PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
