# Warnings every target of the project compiles with.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
# GCC 12 warns of an overlapping copy inside libstdc++'s `"text" + std::string&&` when it
# inlines it at -O2 (GCC bug 105329): every such line of ours would be reported, none is wrong.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
