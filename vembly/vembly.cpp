// Entry points of libvembly.
