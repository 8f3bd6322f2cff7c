# Empty dependencies file for korv_hash.
# This may be replaced when dependencies are built.
