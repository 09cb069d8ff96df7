# cmake -DFILE=... -DMIN_SIZE=... -P check_size.cmake: fails the build when FILE is smaller.
file(SIZE "${FILE}" size)
if(size LESS MIN_SIZE)
  message(FATAL_ERROR "${FILE} is ${size} bytes; it must have at least ${MIN_SIZE}")
endif()
message(STATUS "${FILE}: ${size} bytes")
