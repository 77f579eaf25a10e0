vlm_fuzz_target(lnk lnk.cpp)
target_link_libraries(lnk PRIVATE vlm_shell_link vlm_platform)
