# The platform backend, chosen when the build is configured. The code in
# audio/ and app/ sees only the headers in platform/; each backend folder
# defines what they declare.
set(QUILLMOOR_PLATFORM "linux" CACHE STRING "Platform backend: linux (SDL2 sound and message box, POSIX threads)")
set_property(CACHE QUILLMOOR_PLATFORM PROPERTY STRINGS linux)

if(QUILLMOOR_PLATFORM STREQUAL "linux")
  find_package(SDL2 REQUIRED)
  file(GLOB BACKEND_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/linux/*.cpp)
  target_sources(quillmoor_engine PRIVATE ${BACKEND_SOURCES})
  target_link_libraries(quillmoor_engine PUBLIC SDL2::SDL2)
  target_compile_definitions(quillmoor_engine PUBLIC QUILLMOOR_PLATFORM_LINUX=1)
else()
  message(FATAL_ERROR "No platform backend named '${QUILLMOOR_PLATFORM}'")
endif()
