# `make package`: two Debian packages from the install rules. lenti3d holds
# the programs, liborvant.so and what a desktop shows; lenti3d-dev what
# building on the framework needs. Library dependencies come from
# dpkg-shlibdeps over what is linked; the fonts, which no library names,
# from scripts/install-deps (the one place that names packages).
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/install-deps --runtime
  OUTPUT_VARIABLE _fonts OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE " " ", " _fonts "${_fonts}")
# lenti3d-dev: what linking liborvant.a needs, from the same place.
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/install-deps --static-dev
  OUTPUT_VARIABLE _static_dev OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE " " ", " _static_dev "${_static_dev}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lenti3d)
set(CPACK_PACKAGE_VENDOR "ORVANT")
set(CPACK_PACKAGE_CONTACT "lenti3d developers <lenti3d@orvant.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvant.invalid/lenti3d")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME lenti3d)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${_fonts}")
# Each package's description: its summary line, then the text (one string:
# pieces given apart would be joined with ';'). No package-wide summary: CPack
# would put it before each.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "live 3D from two cameras on a lenticular screen
lenti3d turns two cameras (V4L2, a built-in demo rig or two picture files)
into live 3D on a lenticular (autostereoscopic) screen: disparity from the
stereo pair, synthesised views and sub-pixel interlacing for a slanted lens
sheet. lenti3d-render does the same offline for picture files. Both run on
ORVANT, a framework for interactive image-processing programs (liborvant).")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME lenti3d-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "lenti3d (= ${PROJECT_VERSION}), ${_static_dev}")
set(CPACK_DEBIAN_DEV_DESCRIPTION "ORVANT framework: headers and libraries for writing programs on it
The headers of ORVANT, liborvant.a, liborvant_main.a (main() for programs
that supply AppSetup and AppMain), orvant.pc for pkg-config and the CMake
package (find_package(ORVANT) gives ORVANT::orvant, and ORVANT::orvant_static).")

include(CPack)
