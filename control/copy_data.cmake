# Copies the language files and help pages beside the program; unchanged files are skipped.
foreach(dir Locale docs)
  if(IS_DIRECTORY "${SRC}/${dir}")
    file(COPY "${SRC}/${dir}" DESTINATION "${DST}")
  endif()
endforeach()
