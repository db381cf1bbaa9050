# A piece that reads a MIDI file: a second build folder made with
# QUILLMOOR_PIECE compiles the piece again when the MIDI file changes, and
# not when nothing does (the compiler's depfile names every file it reads).
if(NOT TARGET quillmoor-songc)
  return()
endif()
add_test(NAME piece_depfile
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/piece_depfile_test.sh ${CMAKE_SOURCE_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/piece-depfile $<TARGET_FILE:quillmoor-songc>)
set_tests_properties(piece_depfile PROPERTIES TIMEOUT 600)
