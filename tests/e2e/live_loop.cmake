# quillmoor-render --play --watch and --loop with SDL's disk driver as the
# sound device: the capture against offline renders of each version.
if(NOT TARGET quillmoor-render)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python3 not found: the live loop tests are left out")
  return()
endif()
foreach(live_case watch loop loop_change keys errors)
  add_test(NAME render_live.${live_case}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/live_loop_test.py ${live_case}
                   $<TARGET_FILE:quillmoor-render> ${CMAKE_SOURCE_DIR}/tests/render/short_piece.song)
  set_tests_properties(render_live.${live_case} PROPERTIES TIMEOUT 300)
endforeach()
# They stream in real time and compare sample for sample: they run alone.
set_tests_properties(render_live.watch render_live.loop render_live.loop_change render_live.keys PROPERTIES RUN_SERIAL ON)
# A one-instrument change at bar 40 of the piece is ready in under a tenth
# of the time a start at bar 40 takes, both measured in one run.
if(QUILLMOOR_HOST_BUILD)
  add_test(NAME render_live.speed COMMAND $<TARGET_FILE:quillmoor-live-figures> --check)
  set_tests_properties(render_live.speed PROPERTIES TIMEOUT 120 RUN_SERIAL ON)
endif()
