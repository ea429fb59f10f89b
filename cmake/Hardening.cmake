# Hardening of the optimised build, which the Debian package is made from: fortified libc
# calls, stack protectors, a read-only relocation table bound at start, position-independent
# executables. Not for the debug and sanitizer builds: _FORTIFY_SOURCE needs optimisation,
# and the sanitizers bring their own checks.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options("$<$<CONFIG:Release>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options("$<$<CONFIG:Release>:LINKER:-z,relro,-z,now>")
