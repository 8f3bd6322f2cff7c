# Empty compiler generated dependencies file for korv_cmdline.
# This may be replaced when dependencies are built.
