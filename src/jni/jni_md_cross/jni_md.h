/* The machine-dependent part of the Java Native Interface header for the
   cross build (64-bit ARM Linux, LP64): the export attributes and the sizes
   of the three JNI types that depend on the machine. */
#ifndef TAV_JNI_MD_H
#define TAV_JNI_MD_H

#define JNIEXPORT __attribute__((visibility("default")))
#define JNIIMPORT __attribute__((visibility("default")))
#define JNICALL

typedef int jint;
typedef long jlong;
typedef signed char jbyte;

#endif
