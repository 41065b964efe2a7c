# Proves the layering check on small trees: a tree that keeps the table passes,
# and each kind of violation fails with the file and include named.
#
#   cmake -DCHECKER=tools/check-layering.cmake -DTABLE=src/layers.cmake -DREADME=src/README.md -DWORK=DIR -P this
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})

set(failures "")

# The tree every case starts from: one file per layer, each including what its
# row allows.
function(write_base root)
  file(WRITE ${root}/console/console.h "#pragma once\n#include <string>\n")
  file(WRITE ${root}/console/toolkit.h "#pragma once\n#include \"console/console.h\"\n#include \"console.h\"\n")
  file(WRITE ${root}/settings/settings.cpp "#include \"settings/settings.h\"\n#include \"console/console.h\"\n")
  file(WRITE ${root}/app/app.h "#pragma once\n#include \"console/console.h\"\n#include \"settings/settings.h\"\n")
  file(WRITE ${root}/screens/labor_tax.cpp "#include \"app/app.h\"\n#include \"console/toolkit.h\"\n// #include \"platform/tty.h\" in a comment is no include\n")
  file(WRITE ${root}/shell/exit.cpp "#include \"screens/screens.h\"\n#include \"printing/printing.h\"\n#include <cstdio>\n")
  file(WRITE ${root}/cli/command_line.cpp "#include \"settings/report.h\"\n#include \"printing/printing.h\"\n#include \"files/files.h\"\n")
  file(WRITE ${root}/devices/window.cpp "#include \"devices/window.h\"\n#include \"console/console.h\"\n#include \"files/files.h\"\n")
  file(WRITE ${root}/platform/tty.cpp "#include \"platform/tty.h\"\n#include \"console/console.h\"\n#include <sys/ioctl.h>\n")
  file(WRITE ${root}/platform/writer.cpp "#include \"devices/window.h\"\n")
  file(WRITE ${root}/platform-windows/screen.cpp "#include \"devices/window.h\"\n#include \"files/files.h\"\n")
  file(WRITE ${root}/main.cpp "#include \"platform/terminal.h\"\n#include \"shell/shell.h\"\n#include \"cli/command_line.h\"\n")
endfunction()

# expect: PASS, or a regular expression the check's output must match.
function(check_case name file text expect)
  set(root ${WORK}/${name})
  write_base(${root})
  if(file)
    file(WRITE ${root}/${file} "${text}")
  endif()
  set(table ${TABLE})
  set(readme ${README})
  if(name STREQUAL "table-upward")
    set(table ${root}/layers.cmake)
    file(READ ${TABLE} t)
    string(REPLACE "tavo_layer(console)" "tavo_layer(console shell)" t "${t}")
    file(WRITE ${table} "${t}")
  elseif(name STREQUAL "table-not-closed")
    set(table ${root}/layers.cmake)
    file(READ ${TABLE} t)
    string(REPLACE "tavo_layer(maintenance files console settings app)" "tavo_layer(maintenance app)" t "${t}")
    file(WRITE ${table} "${t}")
  elseif(name STREQUAL "table-devices-meet")
    set(table ${root}/layers.cmake)
    file(READ ${TABLE} t)
    string(REPLACE "tavo_layer(platform-windows files console devices)" "tavo_layer(platform-windows files console devices platform)" t "${t}")
    file(WRITE ${table} "${t}")
  elseif(name STREQUAL "readme-stale")
    set(readme ${root}/README.md)
    file(READ ${README} r)
    string(REPLACE "| `platform/` | `files/`, `console/`, `devices/` |" "| `platform/` | `files/`, `console/` |" r "${r}")
    file(WRITE ${readme} "${r}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${root} -DTABLE=${table} -DREADME=${readme} -P ${CHECKER}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  if(expect STREQUAL "PASS")
    if(NOT rc EQUAL 0)
      set(failures "${failures}\n${name}: rejected a sound tree:\n${all}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0)
    set(failures "${failures}\n${name}: accepted the violation" PARENT_SCOPE)
  elseif(NOT all MATCHES "${expect}")
    set(failures "${failures}\n${name}: output does not match \"${expect}\":\n${all}" PARENT_SCOPE)
  endif()
endfunction()

check_case(sound "" "" PASS)
check_case(screen-reaches-platform screens/numbers.cpp "#include \"console/field.h\"\n#include \"platform/tty.h\"\n"
           "screens/numbers.cpp: includes \"platform/tty.h\", but screens/ may not use platform/")
check_case(console-reaches-up console/field.h "#pragma once\n  #  include \"settings/settings.h\"\n"
           "console/field.h: includes \"settings/settings.h\", but console/ may not use settings/")
check_case(app-reaches-shell app/app.h "#include \"shell/shell.h\"\n"
           "app/app.h: includes \"shell/shell.h\", but app/ may not use shell/")
# The command line and the shell stand side by side: neither sees the other.
check_case(cli-reaches-shell cli/backup.cpp "#include \"cli/backup.h\"\n#include \"shell/shell.h\"\n"
           "cli/backup.cpp: includes \"shell/shell.h\", but cli/ may not use shell/")
check_case(shell-reaches-cli shell/main_menu.cpp "#include \"cli/command_line.h\"\n"
           "shell/main_menu.cpp: includes \"cli/command_line.h\", but shell/ may not use cli/")
check_case(windows-device-reaches-settings platform-windows/device.cpp "#include \"files/files.h\"\n#include \"settings/settings.h\"\n"
           "platform-windows/device.cpp: includes \"settings/settings.h\", but platform-windows/ may not use settings/")
check_case(devices-see-each-other platform-windows/printer.cpp "#include \"platform/printer.h\"\n"
           "platform-windows/printer.cpp: includes \"platform/printer.h\", but platform-windows/ may not use platform/")
check_case(shared-layer-reaches-a-device devices/window.h "#pragma once\n#include \"platform/writer.h\"\n"
           "devices/window.h: includes \"platform/writer.h\", but devices/ may not use platform/")
check_case(main-unknown-layer main.cpp "#include \"widgets/list.h\"\n"
           "main.cpp: includes \"widgets/list.h\": widgets/ is not a layer of the table")
check_case(relative-path settings/text.cpp "#include \"../shell/shell.h\"\n"
           "settings/text.cpp: includes \"../shell/shell.h\", a path that leaves the layers")
check_case(angle-brackets screens/paper.cpp "#include <platform/tty.h>\n"
           "screens/paper.cpp: includes <platform/tty.h>: a header of src/ is included with quotes")
check_case(unknown-directory widgets/list.cpp "#include \"console/console.h\"\n"
           "widgets/list.cpp: widgets/ is not a layer of the table")
check_case(table-upward "" "" "table: console uses shell, which is not listed above it")
check_case(table-not-closed "" "" "table: maintenance uses app, which uses console: maintenance's row must name console too")
check_case(table-devices-meet "" "" "table: platform/ and platform-windows/ are the two devices, and neither may use the other")
check_case(readme-stale "" "" "README: .* does not state the row \\| `platform/` \\| `files/`, `console/`, `devices/` \\|")

if(failures)
  message(FATAL_ERROR "layering check:${failures}")
endif()
