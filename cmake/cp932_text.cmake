# Writes the UTF-8 text INPUT to OUTPUT as CP932 text with CR LF line ends,
# by ICONV.  A character CP932 lacks (a dash, the replacement character)
# becomes its nearest ASCII one.
file(READ "${INPUT}" text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}.utf8" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8
    "${ICONV}" -f UTF-8 -t CP932//TRANSLIT
  INPUT_FILE "${OUTPUT}.utf8" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
file(REMOVE "${OUTPUT}.utf8")
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${ICONV} could not convert ${INPUT} to CP932")
endif()
