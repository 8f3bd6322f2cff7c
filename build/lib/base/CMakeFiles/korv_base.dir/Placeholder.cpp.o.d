lib/base/CMakeFiles/korv_base.dir/Placeholder.cpp.o: \
 /work/main/lib/base/Placeholder.cpp /usr/include/stdc-predef.h
