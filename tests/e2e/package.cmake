# The Debian package: made by cpack from this build, checked by lintian,
# installed into a fresh minimal Debian root, run there and purged.
if(NOT TARGET quillmoor OR NOT TARGET quillmoor-render)
  return()
endif()
add_test(NAME debian_package
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../package/package_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(debian_package PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77)
