# The player's platform services: the sound device and its looping buffer,
# the render thread, the message box and stop requests. The code in audio/
# and app/ sees only the headers in platform/; each system's backend folder
# defines what they declare.
if(WIN32)
  # DirectSound 8 for the sound, the user interface library for the message
  # box and the foreground window; the rest is in the kernel library.
  target_link_libraries(quillmoor_engine PUBLIC dsound user32)
  set(QUILLMOOR_PLAYER_PLATFORM ON)
else()
  # Sound and the message box window go through SDL2.
  find_package(SDL2 REQUIRED)
  target_link_libraries(quillmoor_engine PUBLIC SDL2::SDL2)
  # Where the top level does not pick up the backend folder itself.
  if(NOT DEFINED PLATFORM_BACKEND)
    file(GLOB POSIX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/posix/*.cpp)
    target_sources(quillmoor_engine PRIVATE ${POSIX_PLATFORM_SOURCES})
  endif()
  set(QUILLMOOR_PLAYER_PLATFORM ON)
endif()
