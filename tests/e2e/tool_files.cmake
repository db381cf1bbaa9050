# How the tools treat the user's files; POSIX behaviour (modes, links,
# signals, the file size limit), so the Windows tool is not run here.
if(TARGET quillmoor-songc)
  add_test(NAME tool_files
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tool_files_test.sh
                   $<TARGET_FILE:quillmoor-render> $<TARGET_FILE:quillmoor-songc>)
  set_tests_properties(tool_files PROPERTIES TIMEOUT 300)
endif()
