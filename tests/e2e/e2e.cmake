# The black-box suite: pytest runs the staged programs in installation trees
# built per test. Debian's pytest lives with /usr/bin/python3.
#
# Wine 8.0 has left a run hanging once (in CI, in the launcher's chain) that
# more than 2,000 runs here did not repeat, and under a far heavier load it
# once ended a run with status 1 before exit_code had recorded anything. So
# a windows test that ends in one of the harness's reports of these ("no exit
# after", "Wine did not run") runs once more, from a fresh installation tree;
# the first attempt's report goes to e2e-reports.log in the build directory,
# a test that passes on its second run to second-runs.log there (which
# scripts/test-all.sh shows at its end), and a second failure fails the test.
# Any other failure, and any hang on the host, fails at once.
if(WIN32)
  set(E2E_TARGET windows)
  set(E2E_RERUN --reruns 1 --only-rerun "no exit after" --only-rerun "Wine did not run" -rR
                --second-runs-log=${CMAKE_BINARY_DIR}/second-runs.log)
else()
  set(E2E_TARGET host)
  set(E2E_RERUN)
endif()
# Every test builds its own installation tree below its own temporary
# directory and ends what it started there, so the tests run side by side
# (pytest-xdist): most of a test's time is spent waiting for programs, and
# the suite took 7 minutes on the host and 10 under Wine one test at a time.
set(VELMORA_E2E_WORKERS 4 CACHE STRING "Black-box tests run at once")
add_test(NAME e2e
         COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider -n ${VELMORA_E2E_WORKERS}
                 ${E2E_RERUN} ${CMAKE_SOURCE_DIR}/tests/e2e --target=${E2E_TARGET}
                 --build-dir=${CMAKE_BINARY_DIR}
         WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
# The whole suite is one ctest test, past the windows preset's 10-minute
# limit for a single test on a loaded machine. It starts first (COST) and
# counts as two of ctest's four jobs: for most of its time one long test
# keeps one worker busy, and the unit tests run in the other two.
set_tests_properties(e2e PROPERTIES TIMEOUT 2400 COST 10000 PROCESSORS 2)
