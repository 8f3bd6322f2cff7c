# The hardening Debian builds its packages with (dpkg-buildflags): fortified C library calls,
# stack protector, a read-only relocation table bound at start-up, and a position-independent
# executable. Set for the whole project, so they hold whatever a target adds to its own link.
# Sanitizer and fuzzer builds go without: they instrument memory access themselves, and
# fortification needs the optimiser they build without.
if(KORVANE_SANITIZE OR KORVANE_FUZZ)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# _FORTIFY_SOURCE needs optimisation; a Debug build would only get the C library's warning.
add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)

# No path of the machine that built it in the program (file names the compiler records for
# __FILE__ and debug information), so that a build in another directory gives the same bytes:
# the source tree is ".", the build tree "build". The last matching map wins, so the build
# tree, often inside the source tree, comes second.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)

# A program loads at start only the shared libraries it calls into: the C++ driver names the math
# library for every program, used or not.
add_link_options(-Wl,--as-needed)
