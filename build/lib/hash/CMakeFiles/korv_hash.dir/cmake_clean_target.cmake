file(REMOVE_RECURSE
  "libkorv_hash.a"
)
