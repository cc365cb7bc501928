// Where the sparse factorisations' memory comes from.
#pragma once

namespace diskmap {

// Makes CHOLMOD and UMFPACK (through SuiteSparse's memory functions, one set
// for the process) allocate with the C library as before, with huge pages
// advised for every block of 2 MiB or more: the factor of a mesh of a
// million vertices, about 700 MB, then costs a few hundred page faults
// instead of about 175,000. Blocks keep the C library's layout, so blocks
// allocated before the call are freed as before, and so is memory that any
// other user of SuiteSparse in the process allocates. Thread-safe; the first
// call installs the functions, later ones do nothing.
void layFactorsOnHugePages();

}  // namespace diskmap
