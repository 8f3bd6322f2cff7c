lib/console/CMakeFiles/korv_console.dir/Placeholder.cpp.o: \
 /work/main/lib/console/Placeholder.cpp /usr/include/stdc-predef.h
