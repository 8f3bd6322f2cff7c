// placeholder until the module sources land
