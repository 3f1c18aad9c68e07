# Installs the framework as a CMake package:
#   cmake --install build --prefix P
# puts the libraries into P/lib, their headers under P/include/rendova/ with the tree's
# relative paths (so #include "kernel/Agent.h" works inside and outside the tree), and
# RendovaConfig.cmake with its version file and the exported targets Rendova::persistence,
# Rendova::kernel, Rendova::random, Rendova::petri, Rendova::checkpoint and the experiment
# engine Rendova::experiment into P/lib/cmake/Rendova, the examples the guide cites into
# P/share/rendova/examples, and the report program rendova-report into P/bin (outside the
# exported targets: it draws with Qt).  Every installed path is relative to P, so the prefix
# can move.  The depot, the window and the other tools are not part of it.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(rendova_framework persistence kernel random petri checkpoint experiment)
set(rendova_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/rendova)
set(rendova_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Rendova)

foreach(library IN LISTS rendova_framework)
    # librendova_kernel.a rather than libkernel.a beside other packages' libraries.
    set_target_properties(${library} PROPERTIES OUTPUT_NAME rendova_${library})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${library}/
            DESTINATION ${rendova_include_dir}/${library}
            FILES_MATCHING PATTERN "*.h")
endforeach()

install(TARGETS ${rendova_framework}
        EXPORT RendovaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT RendovaTargets NAMESPACE Rendova:: DESTINATION ${rendova_package_dir})

# The report program, into P/bin: a model's tool runs it from beside itself (or from the
# PATH) for --report.  A program, not an exported target: the framework's targets need no Qt.
install(TARGETS rendova-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RendovaConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/RendovaConfig.cmake
                              INSTALL_DESTINATION ${rendova_package_dir})
# Before 1.0 a new minor version may change the framework's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/RendovaConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/RendovaConfig.cmake
              ${PROJECT_BINARY_DIR}/RendovaConfigVersion.cmake
        DESTINATION ${rendova_package_dir})

# Projects that build against the installed package alone.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/rendova/examples)
