# Copies IN to OUT as DOS text, with CR LF line ends; with ASCII set, fails
# on any byte that is not printable ASCII, a tab or a line end.
#   cmake -DIN=file -DOUT=file [-DASCII=ON] -P text-file.cmake
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
if(ASCII)
    string(REGEX MATCH "[^\t\n -~]" odd "${text}")
    if(NOT odd STREQUAL "")
        message(FATAL_ERROR "${IN} holds a byte that is not plain ASCII")
    endif()
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
