# quillmoor-render --play with SDL's disk driver as the sound device: what
# it plays from a bar or a time against an offline render, how it stops,
# and its refusals.
if(NOT TARGET quillmoor-render)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python3 not found: the --play tests are left out")
  return()
endif()
foreach(play_case disk keys errors)
  add_test(NAME render_play.${play_case}
           COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/play_test.py ${play_case}
                   $<TARGET_FILE:quillmoor-render> ${CMAKE_SOURCE_DIR}/tests/render/short_piece.song)
  set_tests_properties(render_play.${play_case} PROPERTIES TIMEOUT 300)
endforeach()
# They stream in real time and compare sample for sample: they run alone.
set_tests_properties(render_play.disk render_play.keys PROPERTIES RUN_SERIAL ON)
