# Fetches one Debian source package of exactly one version with apt-get
# source and unpacks it, Debian's patches applied, as SOURCE_DIR.
#   cmake -DPACKAGE=NAME -DVERSION=[EPOCH:]VERSION -DDOWNLOAD_DIR=DIR -DSOURCE_DIR=DIR -P FetchDebianSource.cmake
# The set-up (scripts/setup.sh) enables Debian's source entries.
foreach(variable PACKAGE VERSION DOWNLOAD_DIR SOURCE_DIR)
  if(NOT ${variable})
    message(FATAL_ERROR "FetchDebianSource.cmake needs -D${variable}=...")
  endif()
endforeach()

string(REGEX REPLACE "^[0-9]+:" "" file_version "${VERSION}")
set(dsc ${DOWNLOAD_DIR}/${PACKAGE}_${file_version}.dsc)
file(MAKE_DIRECTORY ${DOWNLOAD_DIR})
if(NOT EXISTS ${dsc})
  execute_process(COMMAND apt-get source --download-only -q ${PACKAGE}=${VERSION}
    WORKING_DIRECTORY ${DOWNLOAD_DIR} RESULT_VARIABLE fetched OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT fetched EQUAL 0 OR NOT EXISTS ${dsc})
    message(FATAL_ERROR "apt-get source ${PACKAGE}=${VERSION} failed: is there a deb-src entry for Debian's "
      "suites (scripts/setup.sh adds one) and has apt-get update run since?\n${errors}")
  endif()
endif()

file(REMOVE_RECURSE ${SOURCE_DIR})
execute_process(COMMAND dpkg-source -x ${dsc} ${SOURCE_DIR}
  WORKING_DIRECTORY ${DOWNLOAD_DIR} RESULT_VARIABLE unpacked OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT unpacked EQUAL 0)
  message(FATAL_ERROR "dpkg-source could not unpack ${dsc}:\n${errors}")
endif()
