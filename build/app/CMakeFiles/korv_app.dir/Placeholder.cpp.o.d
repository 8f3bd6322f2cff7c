app/CMakeFiles/korv_app.dir/Placeholder.cpp.o: \
 /work/main/app/Placeholder.cpp /usr/include/stdc-predef.h
