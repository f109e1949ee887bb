# The Python module skewgen (python/skewgen_module.cpp), made with pybind11 for the
# system's python3 and holding the draw engine's objects itself, so that it needs no
# libskewgen at run time. Built where its packages are found: Debian's python3-dev,
# python3-pybind11 and python3-numpy. Sets SKEWGEN_PYTHON_BUILT, and defines
# skewgen_python_tests() for the tests' part of the build.
option(SKEWGEN_PYTHON "Build the Python module where pybind11, numpy and Python's headers are found"
       ON)

# Debian's interpreter, which its packages and users have, rather than the first
# python3 on the PATH (a pyenv shim, say), for the module and for every script the
# tests run; -DPython3_EXECUTABLE=... names another.
if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter")
endif()

set(SKEWGEN_PYTHON_BUILT OFF)
set(SKEWGEN_PYTHON_WHY_NOT "SKEWGEN_PYTHON is off")
if(SKEWGEN_PYTHON AND CMAKE_CROSSCOMPILING)
  # The interpreter and headers found would be this machine's, not the target's.
  set(SKEWGEN_PYTHON_WHY_NOT "a cross build makes no Python module")
elseif(SKEWGEN_PYTHON AND SKEWGEN_SANITIZE)
  # An instrumented extension needs the sanitizers' runtime loaded before anything
  # else, which a plain interpreter does not do.
  set(SKEWGEN_PYTHON_WHY_NOT "a build with the sanitizers makes no Python module")
elseif(SKEWGEN_PYTHON)
  find_package(Python3 COMPONENTS Interpreter Development.Module)
  set(SKEWGEN_PYTHON_MISSING)
  if(NOT Python3_Development.Module_FOUND)
    list(APPEND SKEWGEN_PYTHON_MISSING python3-dev)
  endif()
  if(Python3_Interpreter_FOUND)
    find_package(pybind11 2.6 CONFIG QUIET)
    execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy"
                    RESULT_VARIABLE SKEWGEN_NUMPY_STATUS OUTPUT_QUIET ERROR_QUIET)
    if(NOT SKEWGEN_NUMPY_STATUS EQUAL 0)
      list(APPEND SKEWGEN_PYTHON_MISSING python3-numpy)
    endif()
  else()
    list(APPEND SKEWGEN_PYTHON_MISSING python3)
  endif()
  if(NOT pybind11_FOUND)
    list(APPEND SKEWGEN_PYTHON_MISSING python3-pybind11)
  endif()
  if(SKEWGEN_PYTHON_MISSING)
    skewgen_missing_package(${SKEWGEN_PYTHON_MISSING})
    list(JOIN SKEWGEN_PYTHON_MISSING " " SKEWGEN_PYTHON_MISSING)
    set(SKEWGEN_PYTHON_WHY_NOT "missing ${SKEWGEN_PYTHON_MISSING} (apt-get install ${SKEWGEN_PYTHON_MISSING})")
  else()
    set(SKEWGEN_PYTHON_BUILT ON)
  endif()
endif()
# For bench/run.sh and setup.py, which read the cache.
set(SKEWGEN_PYTHON_BUILT ${SKEWGEN_PYTHON_BUILT} CACHE INTERNAL "Whether the Python module is built")
set(SKEWGEN_PYTHON_WHY_NOT "${SKEWGEN_PYTHON_WHY_NOT}" CACHE INTERNAL "Why it is not")
if(NOT SKEWGEN_PYTHON_BUILT)
  if(SKEWGEN_PYTHON)
    message(STATUS "Python module: not built: ${SKEWGEN_PYTHON_WHY_NOT}")
  endif()
  function(skewgen_python_tests)
    # Tests that say why there is nothing to test, as skips.
    foreach(test python_module python_package)
      add_test(NAME ${test}
               COMMAND sh -c "echo 'the Python module is not built: ${SKEWGEN_PYTHON_WHY_NOT}'; exit 77")
      set_tests_properties(${test} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
  endfunction()
  return()
endif()
message(STATUS "Python module: built for ${Python3_EXECUTABLE} (${Python3_VERSION})")

# The build's module sits alone in its directory with its type stubs, which the
# tests put on PYTHONPATH.
set(SKEWGEN_PYTHON_MODULE_DIR ${CMAKE_BINARY_DIR}/python)
configure_file(${PROJECT_SOURCE_DIR}/python/skewgen.pyi ${SKEWGEN_PYTHON_MODULE_DIR}/skewgen.pyi
               COPYONLY)
# NO_EXTRAS: no link-time optimisation, which the engine's objects were not built for,
# and no strip of the build's module; the package strips its own copy.
pybind11_add_module(skewgen_python MODULE NO_EXTRAS python/skewgen_module.cpp
                    python/distributions_module.cpp)
target_link_libraries(skewgen_python PRIVATE skewgen_engine)
target_include_directories(skewgen_python PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(skewgen_python PRIVATE SKEWGEN_VERSION="${PROJECT_VERSION}")
set_target_properties(skewgen_python PROPERTIES OUTPUT_NAME skewgen
                      LIBRARY_OUTPUT_DIRECTORY ${SKEWGEN_PYTHON_MODULE_DIR})

# `make install` puts the module where the interpreter's scheme for locally installed
# packages does, relative to the prefix: on Debian lib/python3.X/dist-packages, which
# its python3 searches under /usr/local (the default prefix) and under /usr alike.
execute_process(
  COMMAND ${Python3_EXECUTABLE} -c "import os, sysconfig
names = sysconfig.get_scheme_names()
scheme = 'posix_local' if 'posix_local' in names else sysconfig.get_default_scheme()
paths = sysconfig.get_paths(scheme)
print(os.path.relpath(paths['platlib'], paths['data']))"
  OUTPUT_VARIABLE SKEWGEN_PYTHON_SITE OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(SKEWGEN_PYTHON_INSTALL_DIR ${SKEWGEN_PYTHON_SITE}
    CACHE STRING "Where make install puts the Python module, relative to the prefix")
# The file's name, which carries the interpreter's ABI tag.
set(SKEWGEN_PYTHON_MODULE_FILE skewgen${PYTHON_MODULE_EXTENSION})

function(skewgen_python_tests)
  # What the C++ library draws, for the module's tests to compare with.
  add_executable(skewgen_reference_draws python/tests/reference_draws.cpp)
  target_link_libraries(skewgen_reference_draws PRIVATE skewgen::skewgen)

  # pip install . and a wheel of python3 -m build, each into a virtual environment of
  # its own, offline; skipped where python3-venv or python3-build is missing.
  add_test(NAME python_package
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/python_package_test.py
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(python_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1000)

  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import pytest"
                  RESULT_VARIABLE pytest_status OUTPUT_QUIET ERROR_QUIET)
  if(NOT pytest_status EQUAL 0)
    skewgen_missing_package(python3-pytest)
    add_test(NAME python_module
             COMMAND sh -c "echo 'python3-pytest is not installed: not testing the Python module'; exit 77")
    set_tests_properties(python_module PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  # The Dask test, which starts a cluster, runs beside the others as a test of its own.
  # No cache or byte code is written into the source tree.
  set(tests ${PROJECT_SOURCE_DIR}/python/tests)
  set(pytest ${Python3_EXECUTABLE} -m pytest -p no:cacheprovider -q -rs)
  add_test(NAME python_module COMMAND ${pytest} ${tests} --ignore=${tests}/test_dask.py)
  add_test(NAME python_dask COMMAND ${pytest} ${tests}/test_dask.py)
  set_tests_properties(python_module python_dask PROPERTIES
    ENVIRONMENT "PYTHONPATH=${SKEWGEN_PYTHON_MODULE_DIR};PYTHONDONTWRITEBYTECODE=1;SKEWGEN_REFERENCE_DRAWS=$<TARGET_FILE:skewgen_reference_draws>;SKEWGEN_PROGRAM=$<TARGET_FILE:skewgen>"
    TIMEOUT 300)
  # The documents' Python examples import the build's module.
  set_property(TEST readme_examples APPEND PROPERTY ENVIRONMENT
               "SKEWGEN_PYTHONPATH=${SKEWGEN_PYTHON_MODULE_DIR}")
endfunction()
