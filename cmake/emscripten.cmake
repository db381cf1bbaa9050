# The web build: Debian's emscripten, with the sources of the native build.
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake \
#         -DQUILLMOOR_SONGC=$PWD/build/tools/songc/quillmoor-songc
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Debian's emscripten runs its JavaScript passes with the machine's node,
# which may not look in Debian's own module folder (where acorn lives); the
# binaryen tools it calls live in /usr/bin.
set(QUILLMOOR_EMSCRIPTEN_ENV ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
    "PATH=/usr/bin:$ENV{PATH}")
set(CMAKE_CXX_COMPILER_LAUNCHER ${QUILLMOOR_EMSCRIPTEN_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${QUILLMOOR_EMSCRIPTEN_ENV})
