# Empty dependencies file for korv_console.
# This may be replaced when dependencies are built.
