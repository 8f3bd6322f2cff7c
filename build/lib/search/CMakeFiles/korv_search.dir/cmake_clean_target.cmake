file(REMOVE_RECURSE
  "libkorv_search.a"
)
