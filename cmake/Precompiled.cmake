# Precompiled headers for the heavy third-party headers (Asio, Qt,
# GoogleTest) and the standard library. Each kind is compiled once, by a
# target of its own, and reused by every target of that kind, which shares
# its compile flags. Used with -Winvalid-pch and -Werror, a target whose flags
# drift from its kind's fails to build instead of silently compiling slower.
option(QZR_PRECOMPILED_HEADERS "Compile the heavy headers once for each kind of target" ON)

set(QZR_PCH_STANDARD
    <algorithm> <array> <chrono> <cstdint> <functional> <map> <memory> <optional> <set>
    <span> <string> <string_view> <utility> <vector>)
set(QZR_PCH_WINDOWS
    <QApplication> <QCheckBox> <QComboBox> <QKeyEvent> <QLabel> <QLineEdit> <QPushButton>
    <QString> <QWidget>)

# Defines the precompiled headers of one kind: the headers, and the libraries
# they need, which every target of the kind links as well (Asio's headers
# define objects that refer to its compiled code, for example).
function(qzr_precompiled_kind kind)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBRARIES" ${ARGN})
  if(NOT QZR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/precompiled/${kind}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The ${kind} kind's precompiled headers.\n")
  add_library(qzr_pch_${kind} OBJECT ${source})
  target_link_libraries(qzr_pch_${kind} PRIVATE ${ARG_LIBRARIES})
  set_target_properties(qzr_pch_${kind} PROPERTIES QZR_KIND_LIBRARIES "${ARG_LIBRARIES}")
  target_precompile_headers(qzr_pch_${kind} PRIVATE ${QZR_PCH_STANDARD} ${ARG_HEADERS})
endfunction()

# Compiles the target with its kind's precompiled headers.
function(qzr_use_precompiled target kind)
  if(QZR_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM qzr_pch_${kind})
    get_target_property(libraries qzr_pch_${kind} QZR_KIND_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${libraries})
  endif()
endfunction()
