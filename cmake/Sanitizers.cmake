# Sanitizer flags for the default (test) build, the thread build and the fuzz build.
if(VLM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # The leak suppressions of lsan.supp go into every program (the runtime asks the program
  # for its own), so that none needs LSAN_OPTIONS to exit cleanly. The library is linked into
  # every target below; the symbol forced undefined in programs only makes the linker take
  # its object there (plug-in libraries are built without the sanitizers and stay so).
  file(READ ${CMAKE_CURRENT_LIST_DIR}/lsan.supp VLM_LSAN_SUPPRESSIONS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lsan.supp)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/lsan_suppressions.cpp.in
                 ${CMAKE_BINARY_DIR}/generated/lsan_suppressions.cpp @ONLY)
  add_library(vlm_lsan_suppressions STATIC ${CMAKE_BINARY_DIR}/generated/lsan_suppressions.cpp)
  link_libraries(vlm_lsan_suppressions)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--undefined=__lsan_default_suppressions")
endif()
if(VLM_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VLM_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VLM_FUZZ needs clang (CXX=clang++)")
  endif()
  # Instrument everything for coverage; the fuzz targets add the libFuzzer main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
