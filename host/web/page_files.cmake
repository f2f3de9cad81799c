# Run after the page's module is linked (cmake -DDIR=... -DSW=... -P): writes
# the service worker into DIR from its template SW, with the list of the
# page's files and a version made from their contents (a new build is a new
# worker), then a gzip -9 copy (FILE.gz) beside each file that it makes
# smaller, which scripts/web sends to browsers that take gzip.
file(GLOB page_files RELATIVE ${DIR} ${DIR}/*)
list(FILTER page_files EXCLUDE REGEX "\\.gz$")
list(REMOVE_ITEM page_files quorvex-sw.js)
list(SORT page_files)
set(contents "")
set(listed "")
foreach(name IN LISTS page_files)
  file(SHA256 ${DIR}/${name} hash)
  string(APPEND contents "${name} ${hash}\n")
  string(APPEND listed "'${name}', ")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 QUORVEX_PAGE_VERSION)
string(REGEX REPLACE ", $" "" QUORVEX_PAGE_FILES "${listed}")
configure_file(${SW} ${DIR}/quorvex-sw.js @ONLY)

find_program(GZIP gzip REQUIRED)
foreach(name IN LISTS page_files ITEMS quorvex-sw.js)
  execute_process(COMMAND ${GZIP} -9 -n -k -f ${DIR}/${name} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${DIR}/${name}")
  endif()
  file(SIZE ${DIR}/${name} plain)
  file(SIZE ${DIR}/${name}.gz packed)
  if(NOT packed LESS plain)
    file(REMOVE ${DIR}/${name}.gz)
  endif()
endforeach()
