# The skewgen library, as the imported target skewgen::skewgen.
include("${CMAKE_CURRENT_LIST_DIR}/skewgenTargets.cmake")
