# UMFPACK (SuiteSparse's sparse LU), for the maps whose matrix is not
# symmetric. Defines the target diskmap::umfpack and DISKMAP_HAVE_UMFPACK.
# Included after DiskmapCholmod, whose finder it uses.
diskmap_find_suitesparse_library(UMFPACK umfpack umfpack.h umfpack)
