vlm_fuzz_target(run_inf run_inf.cpp)
target_link_libraries(run_inf PRIVATE vlm_launcher)
