# A full render of the piece must stay clean: see tools/analyse_mix.py.
add_test(NAME piece_mix
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/piece_mix_test.sh $<TARGET_FILE:quillmoor-render>
                 ${CMAKE_SOURCE_DIR}/tools/analyse_mix.py)
set_tests_properties(piece_mix PROPERTIES TIMEOUT 600)
