// Entry points of libulmaxa.
