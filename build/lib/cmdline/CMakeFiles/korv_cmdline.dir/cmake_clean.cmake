file(REMOVE_RECURSE
  "CMakeFiles/korv_cmdline.dir/Placeholder.cpp.o"
  "CMakeFiles/korv_cmdline.dir/Placeholder.cpp.o.d"
  "libkorv_cmdline.a"
  "libkorv_cmdline.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/korv_cmdline.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
