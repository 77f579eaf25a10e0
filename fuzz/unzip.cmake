vlm_fuzz_target(unzip unzip.cpp)
target_link_libraries(unzip PRIVATE vlm_unzip)
