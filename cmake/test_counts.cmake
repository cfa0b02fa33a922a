# Prints how many cases each test program ran, passed, failed and skipped, from the XML
# reports GoogleTest wrote, then every skipped case with its reason, then the totals: a test
# run that shows one line per program would otherwise count a program whose cases skipped as
# passed whole. Fails when a program left no report (it never ran or ended before its end).
#
#   cmake -DREPORTS=<folder of <program>.xml> -DPROGRAMS=<program;...> -P test_counts.cmake
if(NOT DEFINED REPORTS OR NOT DEFINED PROGRAMS)
  message(FATAL_ERROR "usage: cmake -DREPORTS=<folder> -DPROGRAMS=<program;...> -P test_counts.cmake")
endif()

set(total_ran 0)
set(total_failed 0)
set(total_skipped 0)
set(missing "")
set(skips "")
foreach(program IN LISTS PROGRAMS)
  set(report ${REPORTS}/${program}.xml)
  if(NOT EXISTS ${report})
    list(APPEND missing ${program})
    message("${program}: no report")
    continue()
  endif()
  file(READ ${report} xml)
  # A ";" (every character reference ends in one) would split CMake's lists.
  string(ASCII 31 semicolon)
  string(REPLACE ";" "${semicolon}" xml "${xml}")
  # One match per case: its name, class, and whether it was run and skipped.
  string(REGEX MATCHALL "<testcase [^>]*>" cases "${xml}")
  set(ran 0)
  set(skipped 0)
  foreach(case IN LISTS cases)
    if(NOT case MATCHES " status=\"run\"")
      continue()
    endif()
    math(EXPR ran "${ran} + 1")
    if(case MATCHES " result=\"skipped\"")
      math(EXPR skipped "${skipped} + 1")
    endif()
  endforeach()
  string(REGEX MATCHALL "<failure " failures "${xml}")
  # A case fails once however many of its checks fail: count the cases that hold a failure.
  string(REGEX MATCHALL "<testcase [^>]*[^/]>[^<]*<failure " failed_cases "${xml}")
  list(LENGTH failed_cases failed)
  math(EXPR passed "${ran} - ${skipped} - ${failed}")
  message("${program}: ran ${ran}, passed ${passed}, failed ${failed}, skipped ${skipped}")
  math(EXPR total_ran "${total_ran} + ${ran}")
  math(EXPR total_failed "${total_failed} + ${failed}")
  math(EXPR total_skipped "${total_skipped} + ${skipped}")

  # Each skipped case with the reason its test gave (the line after the file and line).
  string(REGEX MATCHALL "<testcase name=\"[^\"]*\"[^>]* result=\"skipped\"[^>]*>[ \t\r\n]*<skipped message=\"[^\"]*\""
         skipped_cases "${xml}")
  foreach(case IN LISTS skipped_cases)
    string(REGEX REPLACE "^<testcase name=\"([^\"]*)\".* classname=\"([^\"]*)\".*<skipped message=\"([^\"]*)\"$"
           "\\2.\\1|\\3" entry "${case}")
    string(REPLACE "${semicolon}" ";" entry "${entry}")
    # The message is the file and line, a line end, then the reason.
    string(REGEX REPLACE "^([^|]*)\\|[^&]*&#x0A;" "\\1|" entry "${entry}")
    string(REPLACE "&#x0A;" " " entry "${entry}")
    # A SCOPED_TRACE's text (the case of a table) in parentheses, without its file and line.
    string(REGEX REPLACE " Google Test trace: [^ ]*:[0-9]+: (.*)$" " (\\1)" entry "${entry}")
    string(REPLACE "&quot;" "\"" entry "${entry}")
    string(REPLACE "&apos;" "'" entry "${entry}")
    string(REPLACE "&lt;" "<" entry "${entry}")
    string(REPLACE "&gt;" ">" entry "${entry}")
    string(REPLACE "&amp;" "&" entry "${entry}")
    string(REPLACE "|" ": " entry "${entry}")
    string(APPEND skips "  ${program} ${entry}\n")
  endforeach()
endforeach()

if(NOT skips STREQUAL "")
  message("Skipped, with the reasons given:\n${skips}")
endif()
math(EXPR total_passed "${total_ran} - ${total_skipped} - ${total_failed}")
message("Cases in all: ran ${total_ran}, passed ${total_passed}, failed ${total_failed}, skipped ${total_skipped}")
if(missing)
  string(REPLACE ";" ", " missing "${missing}")
  message(FATAL_ERROR "no report from: ${missing}")
endif()
