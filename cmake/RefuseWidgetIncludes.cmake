# SPDX-License-Identifier: MIT
# Fails when SOURCE includes a widget header, directly or through another
# header: run with cmake -P by pexa_refuse_widget_includes (src/CMakeLists.txt).
#   SETTINGS  the checked target's compiler, include directories and defines
#   SOURCE    the source file to check
#   STAMP     touched when the source is clean, with STAMP.d its dependencies
# The preprocessor lists every header the source reaches (-M); a header the
# target cannot see is listed as spelled (-MG), so <QWidget> shows even
# where no widget include directory is given.
cmake_minimum_required(VERSION 3.25)
include(${SETTINGS})

set(flags -std=c++20 -fPIC)
foreach(dir IN LISTS INCLUDES)
    list(APPEND flags -I${dir})
endforeach()
# A generator expression that gives nothing for a configuration (Debug's
# QT_NO_DEBUG, say) leaves an empty item: a bare -D would take the next flag.
foreach(define IN LISTS DEFINES)
    if(NOT define STREQUAL "")
        list(APPEND flags -D${define})
    endif()
endforeach()
execute_process(
    COMMAND ${COMPILER} ${flags} -M -MG -MT ${STAMP} ${SOURCE}
    OUTPUT_VARIABLE dependencies
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SOURCE}: the preprocessor failed:\n${errors}")
endif()

# One header a list item: the continuation backslashes go, the target too.
string(REPLACE "\\\n" " " headers "${dependencies}")
string(REPLACE "${STAMP}:" "" headers "${headers}")
string(STRIP "${headers}" headers)
string(REGEX REPLACE "[ \t\n]+" ";" headers "${headers}")

set(found)
foreach(header IN LISTS headers)
    if(header MATCHES "(^|/)(QtWidgets|QtGui)/")
        list(APPEND found ${header})
    elseif(NOT header MATCHES "/" AND NOT EXISTS ${header})
        # Left as spelled: a Qt class header is a widget header when one of
        # the widget modules' include directories holds it.
        foreach(dir IN LISTS WIDGET_INCLUDES)
            if(dir MATCHES "/(QtWidgets|QtGui)$" AND EXISTS ${dir}/${header})
                list(APPEND found ${header})
                break()
            endif()
        endforeach()
    endif()
endforeach()
if(found)
    # The first one reached is the one the source or a header of its own
    # asked for; the rest come with it.
    list(REMOVE_DUPLICATES found)
    list(LENGTH found count)
    list(GET found 0 first)
    file(REMOVE ${STAMP})
    message(FATAL_ERROR "${SOURCE} includes the widget header ${first} "
                        "(${count} widget headers in all): the core and the layers it "
                        "links must build with Qt Core alone")
endif()
file(WRITE ${STAMP}.d "${dependencies}")
file(TOUCH ${STAMP})
