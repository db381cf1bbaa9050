# "loudness -16" sets the VOLUME bytes so that the render reaches the aim:
# checked on the piece and two test sources with the render's own meter.
if(TARGET quillmoor-songc AND TARGET quillmoor-render)
  add_test(NAME loudness_line
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/loudness_line_test.sh $<TARGET_FILE:quillmoor-songc>
                   $<TARGET_FILE:quillmoor-render> ${CMAKE_SOURCE_DIR})
  set_tests_properties(loudness_line PROPERTIES TIMEOUT 600)
endif()
