app/CMakeFiles/korvane.dir/main.cpp.o: /work/main/app/main.cpp \
 /usr/include/stdc-predef.h
