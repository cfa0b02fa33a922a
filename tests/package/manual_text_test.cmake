# Checks the manual page as plain text (mgraft.txt, made by cmake/manual_text.cmake): lines
# end in CR LF, no character is a Unicode hyphen or minus sign, and every marker the manual
# page writes, such as <!--XSTARTX-->, stands whole on one line of the text, as a user would
# copy it out.
#
# cmake -DTEXT=<mgraft.txt> -DMANUAL=<docs/mgraft.1> -P manual_text_test.cmake
foreach(var TEXT MANUAL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "set ${var}")
  endif()
endforeach()
file(READ ${TEXT} text)
file(READ ${MANUAL} manual)
if(text STREQUAL "")
  message(FATAL_ERROR "${TEXT} is empty")
endif()

# file(READ) drops carriage returns: the line ends are read as bytes, two hex digits and a blank
# each, so a match cannot straddle two bytes.
file(READ ${TEXT} hex HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
string(REPLACE "0d 0a " "" bare " ${bytes}")
if(bare MATCHES " 0a " OR bare MATCHES " 0d ")
  message(FATAL_ERROR "${TEXT} has a line that does not end in CR LF")
endif()
if(NOT bytes MATCHES "0d 0a $")
  message(FATAL_ERROR "${TEXT} does not end in CR LF")
endif()

string(ASCII 226 128 144 hyphen)
string(ASCII 226 136 146 minus)
foreach(char hyphen minus)
  string(FIND "${text}" "${${char}}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${TEXT} holds a Unicode ${char} at byte ${at}")
  endif()
endforeach()

# The markers of the manual page's source, written there with \- for each hyphen.
string(REGEX MATCHALL "<!(\\\\-)+[A-Za-z0-9]+((\\\\-)+[A-Za-z0-9]+)*(\\\\-)+>" markers "${manual}")
list(REMOVE_DUPLICATES markers)
list(LENGTH markers count)
if(count LESS 3)
  message(FATAL_ERROR "found only ${count} markers in ${MANUAL}: ${markers}")
endif()
foreach(marker IN LISTS markers)
  string(REPLACE "\\-" "-" marker "${marker}")
  string(FIND "${text}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the marker ${marker} of the manual page is not whole in ${TEXT}")
  endif()
endforeach()
# Every long option of the manual page's source, whole on one line too; and no line ends
# in a word and a hyphen, which would be a word split across two lines.
string(REGEX MATCHALL "\\\\-\\\\-[a-z]+((\\\\-)[a-z]+)*" options "${manual}")
list(REMOVE_DUPLICATES options)
list(LENGTH options count)
if(count LESS 5)
  message(FATAL_ERROR "found only ${count} long options in ${MANUAL}: ${options}")
endif()
foreach(option IN LISTS options)
  string(REPLACE "\\-" "-" option "${option}")
  string(FIND "${text}" "${option}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the option ${option} of the manual page is not whole in ${TEXT}")
  endif()
endforeach()
if(" ${bytes}" MATCHES " (3[0-9]|4[1-9a-f]|5[0-9a]|6[1-9a-f]|7[0-9a]) 2d 0d 0a ")
  message(FATAL_ERROR "${TEXT} has a line that ends in a word and a hyphen: a word split across two lines")
endif()

foreach(phrase "mgraft - insert or update a shared block of text" "--check")
  string(FIND "${text}" "${phrase}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "\"${phrase}\" is not in ${TEXT}")
  endif()
endforeach()
