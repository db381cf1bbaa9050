# docs/parameters.md is the reference the build writes from the engine's
# table: a change to the table without the page (or the other way) fails.
if(TARGET parameter_reference)
  add_test(NAME parameter_reference_page_is_current
           COMMAND ${CMAKE_COMMAND} -E compare_files ${CMAKE_BINARY_DIR}/docs/parameters.md
                   ${CMAKE_SOURCE_DIR}/docs/parameters.md)
endif()
