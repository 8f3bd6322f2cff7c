file(REMOVE_RECURSE
  "libkorv_console.a"
)
