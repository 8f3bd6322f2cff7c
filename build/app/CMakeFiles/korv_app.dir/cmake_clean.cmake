file(REMOVE_RECURSE
  "CMakeFiles/korv_app.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_app.dir/Placeholder.cpp.o.d"
  "libkorv_app.a"
  "libkorv_app.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_app.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
