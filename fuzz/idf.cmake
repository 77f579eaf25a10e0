vlm_fuzz_target(idf idf.cpp)
target_link_libraries(idf PRIVATE vlm_idf)
