# Where an installation puts things, and the rule every installed library
# follows.  The package (headers, libraries, tomorecon, the CMake package and
# the pkg-config file) is relocatable: nothing in it names the prefix it was
# installed under.
include(GNUInstallDirs)

# All public headers in one folder: their names all start with "tomo".
set(TOMO_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/tomoReconstructionCG)
set(TOMO_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/tomoReconstructionCG)

# The installed programs find the libraries beside them by RUNPATH, relative
# to their own place.
file(RELATIVE_PATH TOMO_BINDIR_TO_LIBDIR /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})

# tomo_install_library(<target> [headers...]): installs a shared library of
# the tree into the package's export set, with its public headers.  The
# libraries find each other by a RUNPATH of their own folder.  Before 1.0 a
# minor version may change the binary interface, so the soname carries it.
function(tomo_install_library target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  install(TARGETS ${target} EXPORT tomoReconstructionCGTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARGN)
    install(FILES ${ARGN} DESTINATION ${TOMO_INSTALL_INCLUDEDIR})
  endif()
endfunction()
