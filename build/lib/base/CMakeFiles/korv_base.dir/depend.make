# Empty dependencies file for korv_base.
# This may be replaced when dependencies are built.
