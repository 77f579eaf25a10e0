# Shared by the mingw-w64 toolchain files, which set VLM_MINGW_TRIPLET and the processor.
# The posix thread model gives std::thread and std::mutex; the run-time is linked statically
# so that the programs and the plug-in DLLs need no compiler DLLs beside them.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${VLM_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VLM_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VLM_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VLM_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
