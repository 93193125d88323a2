# Copies IN to OUT without the lines that hold only a // comment: the page's
# scripts keep their notes in the source, the visitor does not fetch them.
# cmake -DIN=... -DOUT=... -P strip_comments.cmake
file(READ "${IN}" _text)
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "" _text "${_text}")
string(REGEX REPLACE "^[ \t]*//[^\n]*\n" "" _text "${_text}")
file(WRITE "${OUT}" "${_text}")
