# Empty compiler generated dependencies file for korv_search.
# This may be replaced when dependencies are built.
