# The player end to end: each case starts the real program (and, for the
# window, its own Xvfb) and checks how it shows its message and stops.
if(NOT TARGET quillmoor)
  return()
endif()
# The command line: help, version, and a refusal of anything else.
add_test(NAME player.help COMMAND quillmoor --help)
set_tests_properties(player.help PROPERTIES PASS_REGULAR_EXPRESSION "usage: quillmoor")
add_test(NAME player.bad-argument COMMAND quillmoor --loud)
set_tests_properties(player.bad-argument PROPERTIES WILL_FAIL ON)

# The test command installs python3; a build made only to play may lack it.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(STATUS "python3 not found: the player's end-to-end tests are left out")
  return()
endif()
set(PLAYER_E2E_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/player_e2e.py)
foreach(e2e_case eof-without-display no-audio-device early-dismissal stop-requests window window-unavailable quiet)
  add_test(NAME player.${e2e_case}
           COMMAND Python3::Interpreter ${PLAYER_E2E_SCRIPT} ${e2e_case} $<TARGET_FILE:quillmoor>)
  set_tests_properties(player.${e2e_case} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endforeach()
# Compares what reaches the device with an offline render of the same
# seconds; the player runs with its clock held still so that both draw the
# same random numbers.
if(TARGET quillmoor-render)
  add_library(quillmoor_fixed_clock MODULE ${CMAKE_CURRENT_LIST_DIR}/fixed_clock.cpp)
  add_test(NAME player.disk-capture
           COMMAND Python3::Interpreter ${PLAYER_E2E_SCRIPT} disk-capture $<TARGET_FILE:quillmoor>
                   $<TARGET_FILE:quillmoor-render> $<TARGET_FILE:quillmoor_fixed_clock>)
  # It streams in real time and compares sample for sample: it runs alone.
  set_tests_properties(player.disk-capture PROPERTIES TIMEOUT 600 RUN_SERIAL ON)
endif()
