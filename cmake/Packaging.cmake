# cpack -G DEB (run in a build directory) makes quorvex_VERSION_ARCH.deb of
# everything that `cmake --install` installs, under /usr. The library
# dependencies come from dpkg-shlibdeps on the two executables.
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VENDOR "Quorvex")
set(CPACK_PACKAGE_CONTACT "${QUORVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive curve fitter for the terminal and a window")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvex fits a linear, exponential, logarithmic, power or polynomial curve
to up to 1500 x-y points, shows the coefficients and R squared at once, and
plots the points with the fitted curve on titled, scaled, linear or
logarithmic axes, in a terminal or in a window of its own. quorvex-batch
does the same from the command line for scripts.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
include(CPack)
