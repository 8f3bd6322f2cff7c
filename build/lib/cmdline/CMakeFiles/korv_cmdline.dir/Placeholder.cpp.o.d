lib/cmdline/CMakeFiles/korv_cmdline.dir/Placeholder.cpp.o: \
 /work/main/lib/cmdline/Placeholder.cpp /usr/include/stdc-predef.h
