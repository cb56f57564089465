// Entry points of libtolvex.
