# Renders the manual page as plain text, for systems without a manual reader (the Windows
# archive holds it as mgraft.txt):
#   cmake -DGROFF=<groff> -DINPUT=docs/mgraft.1 -DOUTPUT=mgraft.txt -P manual_text.cmake
# The text is meant to be read and searched as it stands, so
# - nothing is hyphenated (-rHY=0) and no line breaks after a hyphen or a dash (the prelude
#   takes their break-after flag away): a marker such as <!--XSTARTX-->, an option such as
#   --exclude-vcs or a word such as start-marker is never split across two lines;
# - hyphens and minus signs are the ASCII hyphen-minus, whatever the groff version makes of
#   them, so an option or a marker copied out of the text is what the program wants;
# - no overstrikes or colours (-P-c -P-b -P-u);
# - lines end in CR LF, as Windows text files do.
foreach(var GROFF INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "set ${var}")
  endif()
endforeach()
set(prelude ${OUTPUT}.prelude.roff)
file(WRITE ${prelude} ".cflags 0 - \\[hy] \\[-] \\[en] \\[em]\n")
execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-c -P-b -P-u ${prelude} ${INPUT}
                OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff failed (${rc}) on ${INPUT}:\n${errors}")
endif()
if(NOT errors STREQUAL "")
  message(WARNING "groff on ${INPUT}:\n${errors}")
endif()
# U+2010 HYPHEN and U+2212 MINUS SIGN, as UTF-8 bytes.
string(ASCII 226 128 144 hyphen)
string(ASCII 226 136 146 minus)
string(REPLACE "${hyphen}" "-" text "${text}")
string(REPLACE "${minus}" "-" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(REMOVE ${prelude})
file(WRITE ${OUTPUT} "${text}")
