# The piece compiler end to end: decompiling, MIDI files in and out, checked
# with an independent MIDI library run by Debian's own interpreter.
add_test(NAME songc_midi
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/songc_midi_test.py $<TARGET_FILE:quillmoor-songc>
                 ${PIECE_SOURCE})
set_tests_properties(songc_midi PROPERTIES TIMEOUT 120)
