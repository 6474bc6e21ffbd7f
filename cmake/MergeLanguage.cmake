# Builds the installed language files: Language/<ABR>.ini is lang/<ABR>.ini
# followed by every form section file lang/forms/*.<ABR>.ini (sorted by name).
# Each form keeps its texts in its own small file so that forms can be added
# without everybody editing one large file.
#   cmake -DSRC=<lang folder> -DOUT=<Language folder> -P MergeLanguage.cmake
file(MAKE_DIRECTORY ${OUT})
file(GLOB _bases ${SRC}/*.ini)
foreach(_base IN LISTS _bases)
  get_filename_component(_abr ${_base} NAME_WE)
  file(READ ${_base} _text)
  file(GLOB _forms ${SRC}/forms/*.${_abr}.ini)
  list(SORT _forms)
  foreach(_f IN LISTS _forms)
    file(READ ${_f} _part)
    string(APPEND _text "\r\n" "${_part}")
  endforeach()
  set(_out ${OUT}/${_abr}.ini)
  set(_old "")
  if(EXISTS ${_out})
    file(READ ${_out} _old)
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE ${_out} "${_text}")
  endif()
endforeach()
