# The layers of src/, lowest first, and the directories each one's code may
# include besides its own. A layer uses only layers above it in this list, and
# each row names everything reachable from it, so the row is exactly the set of
# headers its library can see. The build gives each library only these include
# paths and links (src/CMakeLists.txt); the layering test reads every #include
# of src/ against the same rows (tools/check-layering.cmake); src/README.md
# states them. Code in tests/, fuzz/, bench/ and tools/ may include any layer.
set(TAVO_LAYERS "")
macro(tavo_layer dir)
  list(APPEND TAVO_LAYERS ${dir})
  set(TAVO_USES_${dir} ${ARGN})
endmacro()

tavo_layer(files)
tavo_layer(console)
tavo_layer(settings files console)
tavo_layer(app files console settings)
tavo_layer(screens files console settings app)
tavo_layer(printing files console settings app screens)
tavo_layer(maintenance files console settings app)
tavo_layer(shell files console settings app screens printing maintenance)
# The command line, beside the shell: neither sees the other.
tavo_layer(cli files console settings app screens printing)
# What the terminal and the Windows console share, so neither sees the other.
tavo_layer(devices files console)
tavo_layer(platform files console devices)
tavo_layer(platform-windows files console devices)
# main.cpp, in src/ itself, runs the command line and joins the shell to the
# device.
tavo_layer(main files console settings app screens printing maintenance shell cli devices platform platform-windows)
