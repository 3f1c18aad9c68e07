# Installs the framework as a CMake package:
#   cmake --install build --prefix P
# puts the libraries into P/lib, their headers under P/include/rendova/ with the tree's
# relative paths (so #include "kernel/Agent.h" works inside and outside the tree), and
# RendovaConfig.cmake with its version file and the exported targets Rendova::persistence,
# Rendova::kernel, Rendova::random, Rendova::petri, Rendova::checkpoint, the experiment
# engine's rooms Rendova::experiment_model (the contract) to Rendova::experiment_tool (the
# command line) and Rendova::experiment (all of them), and the standard blocks Rendova::blocks,
# into P/lib/cmake/Rendova, the examples the guide cites into P/share/rendova/examples, the
# programs rendova-report (outside the exported targets: it draws with Qt) and rendova-flow
# (block models from model files) into P/bin, and the window component: Rendova::window (any
# model's window) with Rendova::charts, which need Qt.  Every installed path is relative to P, so the prefix
# can move.  The depot, the window and the other tools are not part of it.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(rendova_framework persistence kernel random petri checkpoint)
set(rendova_models blocks)
set(rendova_include_dir ${CMAKE_INSTALL_INCLUDEDIR}/rendova)
set(rendova_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Rendova)

# The engine's rooms, each a library (experiment_model, ..., experiment_tool), and
# experiment, all of them.
set(rendova_engine experiment)
foreach(room IN LISTS rendova_rooms)
    list(APPEND rendova_engine experiment_${room})
endforeach()

foreach(library IN LISTS rendova_framework rendova_engine rendova_models)
    # librendova_kernel.a rather than libkernel.a beside other packages' libraries.
    get_target_property(type ${library} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
        set_target_properties(${library} PROPERTIES OUTPUT_NAME rendova_${library})
    endif()
endforeach()
foreach(folder IN LISTS rendova_framework rendova_models ITEMS experiment)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/
            DESTINATION ${rendova_include_dir}/${folder}
            FILES_MATCHING PATTERN "*.h")
endforeach()

install(TARGETS ${rendova_framework} ${rendova_engine} ${rendova_models}
        EXPORT RendovaTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT RendovaTargets NAMESPACE Rendova:: DESTINATION ${rendova_package_dir})

# The window library (any model's window, window/Window.h) and the charts it draws with, in
# an export set of their own: a model that wants its window asks for the package's window
# component, which finds Qt; the framework's targets need none.
set(rendova_windows charts window)
foreach(library IN LISTS rendova_windows)
    set_target_properties(${library} PROPERTIES OUTPUT_NAME rendova_${library})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${library}/
            DESTINATION ${rendova_include_dir}/${library}
            FILES_MATCHING PATTERN "*.h")
endforeach()
install(TARGETS ${rendova_windows}
        EXPORT RendovaWindowTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT RendovaWindowTargets NAMESPACE Rendova:: DESTINATION ${rendova_package_dir})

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
