# SPDX-License-Identifier: MIT
# The build's refusal of widget headers in the core, on small sources: each
# case names a fixture and what the check must say, or nothing for a source
# it must let through. Run by CTest with SETTINGS (the core's), CHECK (the
# script), FIXTURES (their folder) and WORK (a scratch folder).
cmake_minimum_required(VERSION 3.25)
set(cases
    "ModuleWidget.cpp|includes the widget header [^ ]*QtWidgets/QWidget"
    "ClassWidget.cpp|includes the widget header QWidget "
    "Painting.cpp|includes the widget header [^ ]*QtGui/QImage"
    "ThroughHeader.cpp|ThroughHeader.cpp includes the widget header QWidget "
    "QtCoreOnly.cpp|")
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 fixture)
    list(GET case 1 expected)
    set(stamp ${WORK}/${fixture}.clean)
    file(REMOVE ${stamp})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DSETTINGS=${SETTINGS} -DSOURCE=${FIXTURES}/${fixture}
                -DSTAMP=${stamp} -P ${CHECK}
        OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE status)
    string(REGEX REPLACE "[ \n]+" " " said "${output}")
    if(expected STREQUAL "")
        if(NOT status EQUAL 0 OR NOT EXISTS ${stamp})
            message(SEND_ERROR "${fixture}: refused, though it needs Qt Core alone: ${said}")
            math(EXPR failures "${failures} + 1")
        endif()
    elseif(status EQUAL 0 OR NOT said MATCHES "${expected}" OR EXISTS ${stamp})
        message(SEND_ERROR "${fixture}: expected a failure saying /${expected}/, "
                           "got status ${status}: ${said}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) of the widget check went wrong")
endif()
