# The Shift-JIS decode's fuzz target, for fuzz/CMakeLists.txt to include once the project is
# configured with clang, TOVANEL_FUZZ on and the libraries built with the sanitizers and
# -fsanitize=fuzzer-no-link. The test runs the target for 60 s from the seed corpus kept in
# the repository; what it finds lands in the build folder and fails the test.
add_executable(shiftjis_decode_fuzz ${CMAKE_CURRENT_LIST_DIR}/shiftjis_decode_fuzz.cpp)
target_link_libraries(shiftjis_decode_fuzz PRIVATE dictionary)
target_compile_options(shiftjis_decode_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(shiftjis_decode_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)

set(shiftjis_decode_work ${CMAKE_CURRENT_BINARY_DIR}/shiftjis_decode)
file(MAKE_DIRECTORY ${shiftjis_decode_work}/corpus)
# The first folder takes what the run adds; the seed corpus in the repository is only read.
add_test(NAME fuzz.shiftjis_decode
         COMMAND shiftjis_decode_fuzz -max_total_time=60 -timeout=10
                 -artifact_prefix=${shiftjis_decode_work}/
                 ${shiftjis_decode_work}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/shiftjis_decode)
set_tests_properties(fuzz.shiftjis_decode PROPERTIES LABELS fuzz TIMEOUT 120)
