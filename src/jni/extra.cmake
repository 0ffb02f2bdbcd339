# The bridge reads Java objects and arrays through the Java Native Interface
# (header path set up by cmake/platform.cmake, inherited through
# tav_platform).
