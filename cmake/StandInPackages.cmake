# The run command installs tools/packages.txt alone and configures without tests. Packages
# that only application-layer areas outside its targets use (they are in
# tools/packages-test.txt) then get stand-in configurations when missing, so that the
# configure finishes; compiling anything that links a stand-in stops with the package's name.
set(QOV_STAND_IN_ROOT ${PROJECT_BINARY_DIR}/stand-in-packages)
set(QOV_STAND_IN_DCMTK DCMTK::dcmnet DCMTK::dcmdata DCMTK::oflog DCMTK::ofstd)
set(QOV_STAND_IN_Qt5Bluetooth Qt5::Bluetooth)
set(QOV_STAND_IN_Qt5Positioning Qt5::Positioning)
set(QOV_STAND_IN_Qt5Svg Qt5::Svg)

foreach(package DCMTK Qt5Bluetooth Qt5Positioning Qt5Svg)
    # A stand-in of an earlier configure never hides the package installed since.
    if("${${package}_DIR}" MATCHES "^${QOV_STAND_IN_ROOT}/")
        unset(${package}_DIR CACHE)
    endif()
    if(QOV_BUILD_TESTS)
        continue()
    endif()
    find_package(${package} CONFIG QUIET)
    if(${package}_FOUND)
        continue()
    endif()
    set(dir ${QOV_STAND_IN_ROOT}/${package})
    file(WRITE ${dir}/missing.h
         "#error \"${package} is not installed: bash tools/install-deps.sh installs it\"\n")
    set(text "")
    foreach(target IN LISTS QOV_STAND_IN_${package})
        string(APPEND text "if(NOT TARGET ${target})\n"
               "    add_library(${target} INTERFACE IMPORTED)\n"
               "    set_target_properties(${target} PROPERTIES\n"
               "        INTERFACE_COMPILE_OPTIONS \"-include;${dir}/missing.h\")\n"
               "endif()\n")
    endforeach()
    file(WRITE ${dir}/${package}Config.cmake "${text}")
    set(${package}_DIR ${dir} CACHE PATH "Stand-in for the missing ${package}" FORCE)
    message(STATUS "${package} is missing: a stand-in lets the configure finish")
endforeach()
