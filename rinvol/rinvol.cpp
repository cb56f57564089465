// Entry points of librinvol.
