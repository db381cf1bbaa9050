# Writes a short manual page from a program's --help, gzipped as Debian
# wants it (no name or time stamp in the gzip header).
#   cmake -DPROGRAM=path -DNAME=name -DSUMMARY=text -DVERSION=v -DOUTPUT=name.1.gz -P man_page.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
# Backslashes and hyphens escaped, and no line may start with a control character.
string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" escaped_name "${NAME}")
file(WRITE ${OUTPUT}.tmp
".TH ${NAME} 1 \"\" \"quillmoor ${VERSION}\" \"User Commands\"
.SH NAME
${escaped_name} \\- ${SUMMARY}
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
quillmoor(1), quillmoor\\-render(1), quillmoor\\-songc(1)
")
execute_process(COMMAND gzip -9nf ${OUTPUT}.tmp RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip ${OUTPUT}.tmp failed")
endif()
file(RENAME ${OUTPUT}.tmp.gz ${OUTPUT})
