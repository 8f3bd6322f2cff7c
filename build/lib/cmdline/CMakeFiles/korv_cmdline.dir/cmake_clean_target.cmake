file(REMOVE_RECURSE
  "libkorv_cmdline.a"
)
