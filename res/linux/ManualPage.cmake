# Writes the manual page of one program from its own --help and --version, with the fixed
# sections of NAME.h2m and, for each command given, that command's --help:
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DINCLUDE=NAME.h2m [-DCOMMANDS=a;b] -DOUT=x.1.gz
#         -P ManualPage.cmake
file(READ ${INCLUDE} sections)
if(COMMANDS)
  string(APPEND sections "\n[COMMANDS]\n")
  foreach(command IN LISTS COMMANDS)
    execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help
      COMMAND_ERROR_IS_FATAL ANY)
    # Shown as printed; a backslash is the one character roff reads inside such a block.
    string(REPLACE "\\" "\\e" help "${help}")
    string(APPEND sections ".SS ${command}\n.nf\n${help}.fi\n")
  endforeach()
endif()
get_filename_component(folder ${OUT} DIRECTORY)
set(include_file ${folder}/${NAME}.h2m)
file(WRITE ${include_file} "${sections}")
string(REGEX REPLACE "\\.gz$" "" page ${OUT})
execute_process(COMMAND help2man --no-info --no-discard-stderr --name=${SUMMARY}
    --section=1 --include=${include_file} --output=${page} ${PROGRAM}
  COMMAND_ERROR_IS_FATAL ANY)
# Compressed without a time stamp, so the same sources give the same package.
execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
