# Empty dependencies file for korv_app.
# This may be replaced when dependencies are built.
