# Cross build for 64-bit Windows with the posix-threads MinGW-w64 toolchain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER  ${_triple}-windres)
set(CMAKE_AR           ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_triple}-ranlib CACHE FILEPATH "")

# Dependencies live in a prefix outside the checkout (scripts/build-deps).
if(NOT CRV_DEPS_PREFIX AND DEFINED ENV{CRV_DEPS_PREFIX})
  set(CRV_DEPS_PREFIX "$ENV{CRV_DEPS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CRV_DEPS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${CRV_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC 12 for MinGW clobbers live registers across objects built at different
# optimisation levels unless inter-procedural register allocation is off.
# One Windows version for every library and the program.
# asio picks its thread class from _POSIX_THREADS, which winpthreads defines
# only once <pthread.h> is in (through <thread> or <mutex>): without a fixed
# choice, sources that include those first build asio's inline code for
# posix_thread and the others for win_thread, the linker keeps one copy of
# each function, and a thread made by one kind is joined and freed as the other
# (stray stores into freed heap blocks while sessions start and stop).
set(CMAKE_C_FLAGS_INIT   "-fno-ipa-ra -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DBOOST_ASIO_HAS_PTHREADS")
set(CMAKE_CXX_FLAGS_INIT "-fno-ipa-ra -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DBOOST_ASIO_HAS_PTHREADS")

# Test executables run under Wine, each in a prefix of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
