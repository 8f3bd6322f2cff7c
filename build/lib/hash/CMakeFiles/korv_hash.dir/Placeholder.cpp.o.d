lib/hash/CMakeFiles/korv_hash.dir/Placeholder.cpp.o: \
 /work/main/lib/hash/Placeholder.cpp /usr/include/stdc-predef.h
