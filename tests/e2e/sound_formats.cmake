# The render tool's encoded outputs (float WAV, FLAC) where the build has
# libsndfile: their samples against the 16-bit render.
if(NOT TARGET quillmoor-render OR NOT TARGET PkgConfig::SNDFILE)
  return()
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  return()
endif()
add_executable(sound_file_samples ${CMAKE_CURRENT_LIST_DIR}/sound_file_samples.cpp)
target_link_libraries(sound_file_samples PRIVATE PkgConfig::SNDFILE)
add_test(NAME render_sound_formats
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_formats_test.sh $<TARGET_FILE:quillmoor-render>
                 $<TARGET_FILE:sound_file_samples> ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/float_wav_check.py)
set_tests_properties(render_sound_formats PROPERTIES TIMEOUT 300)
