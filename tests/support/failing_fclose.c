/* Preloaded (LD_PRELOAD) into the tool by a test: every fclose closes its
   file, then reports the failure that a file system which writes at close
   gives (a network file system, a disk that fills when the data goes out),
   so that a writer which checks only its fwrite calls is caught. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>

int fclose(FILE *stream) {
    int (*closeFile)(FILE *) = (int (*)(FILE *))dlsym(RTLD_NEXT, "fclose");
    if (closeFile != NULL) {
        closeFile(stream);
    }
    errno = EIO;
    return EOF;
}
