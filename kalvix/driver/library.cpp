// kalvix exports its entry points from the files of its sub-folders; this unit
// gives the library a translation unit of its own while the driver is empty.
