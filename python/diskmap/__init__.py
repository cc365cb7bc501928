"""diskmap: the harmonic map of a disk-topology triangle mesh onto the disk of
centre (0.5, 0.5) and radius 0.5, on numpy arrays.

    import diskmap
    V, F, _ = diskmap.read_mesh("face.m")
    uv, report = diskmap.map_to_disk(V, F)

map_to_disk(V, F, solver="cholesky", holes="pin", threads=1) -> (uv, report)
read_mesh(path) -> (V, F, uv or None)
write_mesh(path, V, F, uv)
map_file(input, output, solver="cholesky", holes="pin", threads=1) -> report

MapError (a ValueError) carries diskmap's message for a mesh that cannot be
mapped; FileError (an OSError) names a file that cannot be read or written.
Batches of mesh files on a Dask cluster: python3 -m diskmap.batch --help.
"""

from ._diskmap import READABLE_FORMATS, FileError, MapError, map_file, map_to_disk, read_mesh, write_mesh

__all__ = ["READABLE_FORMATS", "FileError", "MapError", "map_file", "map_to_disk", "read_mesh", "write_mesh"]
