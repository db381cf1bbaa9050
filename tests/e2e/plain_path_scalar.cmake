# QUILLMOOR_SIMD=plain runs no vector instruction: the engine library's
# functions, listed instruction by instruction, hold none that works on
# packed lanes outside the wider paths' own code. The instructions are
# x86-64's and an optimised build's, so the check runs there alone.
if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" OR NOT CMAKE_BUILD_TYPE STREQUAL "Release"
   OR QUILLMOOR_SANITIZE OR QUILLMOOR_THREAD_SANITIZE OR QUILLMOOR_FUZZ OR WIN32)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  return()
endif()
add_test(NAME plain_path_scalar
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/plain_path_scalar.py
                 $<TARGET_FILE:quillmoor_synthesis>)
set_tests_properties(plain_path_scalar PROPERTIES TIMEOUT 120 LABELS unit)
