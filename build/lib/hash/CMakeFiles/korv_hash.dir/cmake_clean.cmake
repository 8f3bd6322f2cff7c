file(REMOVE_RECURSE
  "CMakeFiles/korv_hash.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_hash.dir/Placeholder.cpp.o.d"
  "libkorv_hash.a"
  "libkorv_hash.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_hash.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
