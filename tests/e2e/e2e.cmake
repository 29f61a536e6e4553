# The black-box suite: pytest runs the staged programs in installation trees
# built per test. Debian's pytest lives with /usr/bin/python3.
if(WIN32)
  set(E2E_TARGET windows)
else()
  set(E2E_TARGET host)
endif()
add_test(NAME e2e
         COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_SOURCE_DIR}/tests/e2e
                 --target=${E2E_TARGET} --build-dir=${CMAKE_BINARY_DIR}
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
