# clang with libstdc++: what it needs to see std::expected.
# clang before 19 reports __cpp_concepts as 201907L, and libstdc++ 12's
# <expected> hides std::expected below 202002L, although clang 16 compiles it
# fine. When a clang build cannot see std::expected, announce the newer value
# for the whole build (and silence the warning about redefining a built-in
# macro). g++ needs nothing of this.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    include(CheckCXXSourceCompiles)
    set(expected_test "#include <expected>
        int main() { std::expected<int, int> value{0}; return *value; }")
    check_cxx_source_compiles("${expected_test}" LAUNCHER_STD_EXPECTED_AS_IS)
    if(NOT LAUNCHER_STD_EXPECTED_AS_IS)
        set(CMAKE_REQUIRED_DEFINITIONS -D__cpp_concepts=202002L)
        set(CMAKE_REQUIRED_FLAGS -Wno-macro-redefined)
        check_cxx_source_compiles("${expected_test}" LAUNCHER_STD_EXPECTED_WITH_CONCEPTS)
        unset(CMAKE_REQUIRED_DEFINITIONS)
        unset(CMAKE_REQUIRED_FLAGS)
        if(NOT LAUNCHER_STD_EXPECTED_WITH_CONCEPTS)
            message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot use std::expected from its C++ library")
        endif()
        add_compile_options(-D__cpp_concepts=202002L -Wno-macro-redefined)
    endif()
endif()
