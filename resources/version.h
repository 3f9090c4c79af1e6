/* The version of TolvDmi: the one place it is written. The version
 * resources of the DLLs use it, and the build reads it from here for the
 * project's version, the shared library's, the tool's --version, the
 * pkg-config and CMake package files and the package names. */
#ifndef TOLVDMI_VERSION_H
#define TOLVDMI_VERSION_H

#define TOLVDMI_VERSION_MAJOR 3
#define TOLVDMI_VERSION_MINOR 1
#define TOLVDMI_VERSION_PATCH 0
#define TOLVDMI_VERSION_TWEAK 1

#endif
