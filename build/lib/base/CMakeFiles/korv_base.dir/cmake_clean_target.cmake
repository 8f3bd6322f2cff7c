file(REMOVE_RECURSE
  "libkorv_base.a"
)
