# Makes LINK a symbolic link to TARGET (the tree's lng folder), unless it is
# one already. Only a link is ever removed: anything else at LINK stops the
# build with its name. Run with -DTARGET=<folder> -DLINK=<link>.
if(IS_SYMLINK "${LINK}")
  file(READ_SYMLINK "${LINK}" current)
  if(current STREQUAL TARGET)
    return()
  endif()
  file(REMOVE "${LINK}")
elseif(EXISTS "${LINK}")
  message(FATAL_ERROR "${LINK} stands where the build links ${TARGET}: move it away")
endif()
file(CREATE_LINK "${TARGET}" "${LINK}" SYMBOLIC)
