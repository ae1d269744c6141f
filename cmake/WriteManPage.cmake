# Writes one launcher's manual page from the template, at build time, and a
# copy of it named <tool>.1:
#   cmake -Dinput=<tool>.cmake -Dtemplate=launcher.1.in -Doutput=<page> -P WriteManPage.cmake
# <tool>.cmake (written by cmake/ManPages.cmake) sets tool, tools, version and
# date.
cmake_minimum_required(VERSION 3.25)
include(${input})

# A tool name as roff text that shows it byte for byte: "\&" first, so that a
# leading "." or "'" cannot start a request; "-" as "\-", so that it stays a
# plain hyphen-minus that can be searched for and copied; the characters that
# groff would turn into typographic ones as their ASCII glyphs; a space as
# "\ ", so that the name is never broken across lines. Backslashes, quotes
# and control characters never occur in a tool name. Other bytes (UTF-8)
# stay as they are: the page says it is UTF-8, and man(1) reads it as such.
function(roff_name name out)
    set(text "${name}")
    foreach(pair IN ITEMS "-|\\-" "'|\\(aq" "`|\\(ga" "^|\\(ha" "~|\\(ti" " |\\ ")
        string(FIND "${pair}" "|" bar)
        string(SUBSTRING "${pair}" 0 ${bar} from)
        math(EXPR bar "${bar} + 1")
        string(SUBSTRING "${pair}" ${bar} -1 to)
        string(REPLACE "${from}" "${to}" text "${text}")
    endforeach()
    set(${out} "\\&${text}" PARENT_SCOPE)
endfunction()

roff_name("${tool}" TOOL)
set(VERSION "${version}")
set(DATE "${date}")
set(SEE_ALSO ".BR korrin (1),")
foreach(other IN LISTS tools)
    if(NOT other STREQUAL tool)
        roff_name("${other}" shown)
        string(APPEND SEE_ALSO "\n.BR \"${shown}\" (1),")
    endif()
endforeach()
string(APPEND SEE_ALSO "\n.BR execv (3)")
configure_file(${template} ${output} @ONLY)
# The same page under the tool's own name beside it, for `man -l` before any
# install. The build rule names only the page above: a rule cannot name
# every byte a tool name may hold.
get_filename_component(directory "${output}" DIRECTORY)
file(COPY_FILE "${output}" "${directory}/${tool}.1")
