file(REMOVE_RECURSE
  "CMakeFiles/korv_base.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_base.dir/Placeholder.cpp.o.d"
  "libkorv_base.a"
  "libkorv_base.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_base.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
