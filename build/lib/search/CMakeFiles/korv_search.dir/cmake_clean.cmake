file(REMOVE_RECURSE
  "CMakeFiles/korv_search.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_search.dir/Placeholder.cpp.o.d"
  "libkorv_search.a"
  "libkorv_search.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_search.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
