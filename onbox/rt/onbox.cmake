# The runtime of the on-box programs and zt_onbox_program(), used by onbox/CMakeLists.txt
# in both of its builds:
#   host build (ZT_ONBOX_BOX false): x86-64 against libc, simulation device backend;
#     program NAME becomes target onbox_host_NAME, file ${ZT_ONBOX_HOST_DIR}/NAME;
#   box build (ZT_ONBOX_BOX true, cmake/ppc-toolchain.cmake): freestanding PowerPC,
#     device backend ZT_ONBOX_BACKEND (real or sim); program NAME becomes target NAME,
#     file ${CMAKE_BINARY_DIR}/bin/NAME.
set(ZT_RT_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZT_RT_COMMON ${ZT_RT_DIR}/sys_common.cpp ${ZT_RT_DIR}/str.cpp ${ZT_RT_DIR}/out.cpp
    ${ZT_RT_DIR}/dir.cpp ${ZT_RT_DIR}/safe_file.cpp ${ZT_RT_DIR}/err_text.cpp
    ${ZT_RT_DIR}/tree.cpp ${ZT_RT_DIR}/crc32.cpp ${ZT_RT_DIR}/inflate.cpp)
set(ZT_ONBOX_WARNINGS -Wall -Wextra -Wshadow -Wdouble-promotion -Wfloat-conversion)

if(ZT_ONBOX_BOX)
  add_library(zt_onbox_rt STATIC ${ZT_RT_COMMON} ${ZT_RT_DIR}/sys_ppc.cpp
      ${ZT_RT_DIR}/start_ppc.cpp)
  if(ZT_ONBOX_BACKEND STREQUAL "real")
    add_library(zt_onbox_dev STATIC ${ZT_RT_DIR}/dev_real.cpp ${ZT_RT_DIR}/dev_common.cpp)
  else()
    add_library(zt_onbox_dev STATIC ${ZT_RT_DIR}/dev_sim.cpp ${ZT_RT_DIR}/dev_common.cpp)
  endif()
else()
  add_library(zt_onbox_rt STATIC ${ZT_RT_COMMON} ${ZT_RT_DIR}/sys_host.cpp)
  add_library(zt_onbox_dev STATIC ${ZT_RT_DIR}/dev_sim.cpp ${ZT_RT_DIR}/dev_common.cpp)
  target_compile_options(zt_onbox_rt PRIVATE -fno-exceptions -fno-rtti)
  target_compile_options(zt_onbox_dev PRIVATE -fno-exceptions -fno-rtti)
  set(ZT_ONBOX_HOST_DIR ${CMAKE_BINARY_DIR}/onbox/host CACHE INTERNAL
      "host builds of the on-box programs (simulation backend)")
endif()
target_include_directories(zt_onbox_rt PUBLIC ${ZT_RT_DIR})
target_compile_options(zt_onbox_rt PRIVATE ${ZT_ONBOX_WARNINGS})
target_compile_options(zt_onbox_dev PRIVATE ${ZT_ONBOX_WARNINGS})
target_link_libraries(zt_onbox_dev PUBLIC zt_onbox_rt)

# zt_onbox_program(NAME SOURCES src... [LIBS lib...])
# Defines one on-box program in the current build. LIBS are further static libraries of
# the same build (define them with plain add_library; they get the right flags from the
# build itself). The program links the device layer and the runtime last.
function(zt_onbox_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  if(ZT_ONBOX_BOX)
    set(target ${name})
  else()
    set(target onbox_host_${name})
  endif()
  add_executable(${target} ${P_SOURCES})
  target_compile_options(${target} PRIVATE ${ZT_ONBOX_WARNINGS})
  if(ZT_ONBOX_BOX)
    # rt and dev twice: the start-up code refers to main, which refers back to them.
    target_link_libraries(${target} PRIVATE ${P_LIBS} zt_onbox_dev zt_onbox_rt zt_onbox_dev
        zt_onbox_rt gcc)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  else()
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
    target_link_libraries(${target} PRIVATE ${P_LIBS} zt_onbox_dev zt_onbox_rt)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
        RUNTIME_OUTPUT_DIRECTORY ${ZT_ONBOX_HOST_DIR})
  endif()
endfunction()
