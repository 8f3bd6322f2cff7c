file(REMOVE_RECURSE
  "CMakeFiles/korvane.dir/main.cpp.o"
  "CMakeFiles/korvane.dir/main.cpp.o.d"
  "korvane"
  "korvane.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korvane.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
