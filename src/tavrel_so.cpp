// The shared library that the Java application loads. Its exported symbols
// come from the subsystem libraries linked whole into it; nothing runs at load.
