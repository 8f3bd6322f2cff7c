file(REMOVE_RECURSE
  "libkorv_app.a"
)
