// The shared library is assembled from the module archives; this unit only
// gives the target a source of its own.
