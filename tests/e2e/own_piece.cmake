# A player of one's own piece: a second, small build tree configured with
# QUILLMOOR_PIECE builds only the player and the render tool (reusing this
# tree's piece compiler), and the player is run: its message names the
# piece and it plays exactly what that tree's render tool renders by default.
if(NOT TARGET quillmoor OR NOT TARGET quillmoor-render OR NOT TARGET quillmoor-songc)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  return()
endif()
set(OWN_PIECE_DIR ${CMAKE_CURRENT_BINARY_DIR}/own-piece)
add_test(NAME own_piece.build
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/own_piece_build.sh ${CMAKE_SOURCE_DIR} ${OWN_PIECE_DIR}
                 tests/render/short_piece.song $<TARGET_FILE:quillmoor-songc> ${CMAKE_BUILD_TYPE}
                 ${QUILLMOOR_SANITIZE})
set_tests_properties(own_piece.build PROPERTIES FIXTURES_SETUP own_piece TIMEOUT 1200)
add_test(NAME own_piece.player
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/own_piece_test.py
                 ${OWN_PIECE_DIR}/app/quillmoor ${OWN_PIECE_DIR}/tools/render/quillmoor-render
                 $<TARGET_FILE:quillmoor-songc> ${CMAKE_SOURCE_DIR}/tests/render/short_piece.song
                 $<TARGET_FILE:quillmoor_fixed_clock>)
# It streams in real time and compares sample for sample: it runs alone.
set_tests_properties(own_piece.player PROPERTIES FIXTURES_REQUIRED own_piece TIMEOUT 300 RUN_SERIAL ON)
