lib/search/CMakeFiles/korv_search.dir/Placeholder.cpp.o: \
 /work/main/lib/search/Placeholder.cpp /usr/include/stdc-predef.h
