find_package(ZLIB REQUIRED)  # the oracle
vlm_fuzz_target(inflate_oracle inflate_oracle.cpp)
target_link_libraries(inflate_oracle PRIVATE vlm_unzip ZLIB::ZLIB)
