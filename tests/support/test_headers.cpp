// The object that the test programs' precompiled headers are made for.
