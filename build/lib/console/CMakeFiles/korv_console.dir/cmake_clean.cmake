file(REMOVE_RECURSE
  "CMakeFiles/korv_console.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_console.dir/Placeholder.cpp.o.d"
  "libkorv_console.a"
  "libkorv_console.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_console.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
