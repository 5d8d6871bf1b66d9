# 32-bit Windows (i686) through Debian's mingw-w64, run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
# posix thread model: GoogleTest needs std::mutex, which the win32 model of GCC 12 lacks.
set(_p i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${_p}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_p}-g++-posix)
set(CMAKE_RC_COMPILER  ${_p}-windres)
set(CMAKE_DLLTOOL      ${_p}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${_p})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# -static: no libgcc, libstdc++ or libwinpthread DLL beside our binaries.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
