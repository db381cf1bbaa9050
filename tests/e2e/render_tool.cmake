add_test(NAME render_tool_cli
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/render_tool_test.sh $<TARGET_FILE:quillmoor-render>
                 $<TARGET_FILE:quillmoor-songc>)
set_tests_properties(render_tool_cli PROPERTIES TIMEOUT 300)
