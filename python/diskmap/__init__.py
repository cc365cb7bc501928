"""diskmap: the harmonic map of a disk-topology triangle mesh onto the disk of
centre (0.5, 0.5) and radius 0.5, on numpy arrays and mesh files.

    import diskmap
    V, F, _ = diskmap.read_mesh("face.m")
    uv, report = diskmap.map_to_disk(V, F)

map_to_disk(V, F, *, solver="auto", weights="cotan", boundary="circle", holes="pin", threads=1,
            fixed=None, fixed_uv=None)
read_mesh(path) -> (V, F, uv or None)
write_mesh(path, V, F, uv)
map_file(input, output, *, solver=..., weights=..., boundary=..., holes=..., threads=1) -> report

MapError (a ValueError) carries diskmap's message for a mesh that cannot be
mapped; FileError (an OSError, raised as the subclass its errno calls for,
such as FileNotFoundError) names a file that cannot be read or written;
DiskmapWarning (a UserWarning) is the category of the warnings the calls
issue. Ctrl-C interrupts map_to_disk, map_file and read_mesh within about a
second.
Batches of mesh files on a Dask cluster: python3 -m diskmap.batch --help.
"""

import errno
import os
import re
import warnings

from . import _diskmap
from ._diskmap import READABLE_FORMATS, MapError

from ._version import __version__

__all__ = ["READABLE_FORMATS", "DiskmapWarning", "FileError", "MapError", "__version__", "map_file",
           "map_to_disk", "read_mesh", "write_mesh"]

MapError.__module__ = __name__
MapError.__doc__ = "A mesh that cannot be mapped, or a factorisation that failed; the message is diskmap's."


class DiskmapWarning(UserWarning):
    """What diskmap warns of: lines of a mesh file that were skipped, a face
    that cannot be built, holes held at (0, 0), a solve that did not converge."""


class FileError(OSError):
    """A mesh file that cannot be read or written.

    Raised as a subclass of the OSError that its errno calls for (a
    FileError that is also a FileNotFoundError, PermissionError,
    IsADirectoryError, ...), with errno, strerror and filename set; errno is
    None when the file's content is at fault (invalid gzip data, a format
    that cannot be read). str() is the library's one-line message.
    """

    def __str__(self):
        return getattr(self, "message", None) or super().__str__()


def _file_error_classes():
    """A FileError for each subclass that OSError picks for an errno, as
    FileError.FileNotFoundError and so on, where pickle finds them (a Dask
    worker's exception reaches its client pickled)."""
    classes = {OSError: FileError}
    for number in sorted(errno.errorcode):
        base = type(OSError(number, ""))
        if base not in classes:
            classes[base] = type(base.__name__, (FileError, base),
                                 {"__module__": __name__, "__qualname__": f"FileError.{base.__name__}",
                                  "__doc__": f"A FileError that is a {base.__name__}."})
            setattr(FileError, base.__name__, classes[base])
    return classes


_FILE_ERROR_CLASSES = _file_error_classes()


def _file_error(failure, *paths):
    """The FileError of the library's failure; filename is the one of paths
    (as the caller gave it) that the failure names."""
    message, number, reason, failed = failure.args
    filename = next((path for path in paths if os.fsencode(path) == failed), os.fsdecode(failed))
    if number:
        error = _FILE_ERROR_CLASSES[type(OSError(number, reason))](number, reason, filename)
    else:
        error = FileError(message)
        error.filename = filename
    error.message = message
    return error


def _path(path, name):
    """path (str, bytes or os.PathLike) as bytes for the library; ValueError
    for a NUL byte, which would cut the path short, as Python's own
    functions raise it."""
    try:
        encoded = os.fsencode(path)
    except TypeError:
        raise TypeError(f"{name} must be a str, bytes or os.PathLike path, not {type(path).__name__}") from None
    if b"\0" in encoded:
        raise ValueError(f"{name}: embedded null byte")
    return encoded


# More warnings than this of one call are summarised, one per kind.
_WARNINGS_SHOWN = 10


def _warn(lines, stacklevel):
    """Issues the library's warning lines as DiskmapWarning: each, or when
    there are many, the first of each kind (the line without its numbers)
    with the count of its kind."""
    if len(lines) <= _WARNINGS_SHOWN:
        for line in lines:
            warnings.warn(line, DiskmapWarning, stacklevel=stacklevel + 1)
        return
    kinds = {}
    for line in lines:
        # "<file>:<line>: <what>": the kind is <what> without its numbers.
        kind = re.sub(r"\d+", "#", re.sub(r"^.*?:\d+: ", "", line))
        first, count = kinds.get(kind, (line, 0))
        kinds[kind] = (first, count + 1)
    for first, count in kinds.values():
        more = f" (and {count - 1} more like it)" if count > 1 else ""
        warnings.warn(first + more, DiskmapWarning, stacklevel=stacklevel + 1)


def _choices(solver, weights, boundary, holes, parts="longest"):
    return {"solver": solver, "weights": weights, "boundary": boundary, "holes": holes, "parts": parts}


def map_to_disk(V, F, *, solver="auto", weights="cotan", boundary="circle", holes="pin", parts="longest",
                cut=False, threads=1, fixed=None, fixed_uv=None):
    """Maps a triangle mesh onto the disk; returns (uv, report).

    V: n x 3 vertex positions (any real dtype, used as float64).
    F: m x 3 zero-based vertex indices (any integer dtype).
    solver: "cholesky" (one sparse factorisation), "cg" (the conjugate
        gradient of diskmap -harmonic_map), "amg" (hypre's
        multigrid-preconditioned conjugate gradient, within about 1e-11 of
        "cholesky", for symmetric weights on a fixed border; followed by
        "cholesky" with a warning when it does not converge) or "auto"
        ("cholesky", and "amg" from 2,500,000 vertices off the border on, as
        diskmap-tools map by default).
    weights: "cotan", "mean-value" (solved by sparse LU) or "uniform", as
        diskmap-tools map --weights.
    boundary: "circle" (centre (0.5, 0.5), radius 0.5), "square"
        ([0, 1] x [0, 1]) or "free" (the conformal map whose border keeps
        its lengths, with holes a least-squares conformal map, scaled into
        the unit square), as diskmap-tools map --boundary. Weights and
        borders other than cotan on the circle need solver "cholesky".
    holes: "pin" keeps the vertices of the other boundary loops at (0, 0),
        as diskmap does; "free" solves for them with the interior (a natural
        boundary), as diskmap-tools map --holes free: cotan weights on the
        circle by "cholesky" only.
    parts: "longest" maps the part of the longest boundary loop (the others
        stay at (0, 0), with a warning); "each" maps every connected part on
        its own disk, the disks side by side in the unit square, as
        diskmap-tools map --parts.
    cut: cut the mesh into topological disks first, as diskmap-tools map
        --cut, so that any mesh maps (closed, holed, of any genus, with edges
        of three triangles or pinched vertices). A vertex on a cut has one uv
        per side: report["uv_rows"] (k x 2) holds every side's uv and
        report["triangle_uv_rows"] (m x 3) each corner's row in it, as
        libigl's UV and FUV; uv holds each vertex's first side.
    threads: threads of the factorisation when the BLAS is OpenBLAS (default
        1: the last digits of the map depend on the count); 0 takes the
        processors that other work leaves idle when the factorisation
        starts. Set for the whole process.
    fixed, fixed_uv: vertices of one's own fixed at given uv in place of the
        border, as igl.harmonic(V, F, b, bc, 1) takes b and bc: fixed a 1-D
        array of k vertex rows, fixed_uv k x 2. Every other vertex is solved
        for, boundary vertices with their whole fan (a natural boundary).
        Any weights; solver "cholesky", boundary and holes left out.

    uv is an n x 2 float64 array; rows of vertices that no triangle uses are
    NaN (counted in report["unused_vertices"]). report is a dict: solver,
    vertices, faces, interior_vertices, boundary_vertices, unused_vertices,
    boundary_loop (the rows placed on the border, in order),
    boundary_length, other_boundary_loops, flipped_faces, parts (the disks
    mapped), seam_edges and seam_length (of the cut), warnings,
    iterations (conjugate gradient, u and v), steps (seconds per step of the
    factorisation), seconds. The warnings are also issued as DiskmapWarning.

    Raises MapError (a ValueError) with diskmap's message when the mesh
    cannot be mapped (closed, not manifold, orientations that disagree, ...),
    its face and vertex numbers being the 0-based rows of F and V, and
    ValueError naming the row for bad arrays and for unknown choices. V and
    F are copied before the GIL is released, so other threads may run (and
    change them) meanwhile. Ctrl-C raises KeyboardInterrupt within about a
    second.
    """
    uv, report = _diskmap.map_to_disk(V, F, _choices(solver, weights, boundary, holes, parts), threads, fixed,
                                      fixed_uv, cut)
    _warn(report["warnings"], stacklevel=2)
    return uv, report


def read_mesh(path):
    """Reads a mesh file; returns (V, F, uv).

    path: a str, bytes or os.PathLike path of a file in one of the formats
    of READABLE_FORMATS: mesh text (.m), OBJ, OFF, and PLY and STL when the
    library was built with CGAL, each also gzip-compressed (decompressed as
    it is read). A file named .obj, .off, .ply or .stl (or whose first bytes
    look like one) is read at its own precision, as diskmap-tools map reads
    it; mesh text at single precision, as diskmap reads it.

    V: n x 3 float64 positions; F: m x 3 int64 zero-based rows; uv: n x 2
    float64 from the vertices' uv=(u v) entries (or an OBJ's texture
    coordinates), or None unless every vertex has one. Vertices that no face
    uses are left out. Lines the reader skips are issued as DiskmapWarning
    (one per kind, with a count, when there are many).

    Raises FileError (an OSError) when the file cannot be opened or read,
    its format's reader refuses it, or it holds no Vertex or Face line
    (naming the format when it looks like another one); MapError when a face
    is not a triangle; ValueError for a path with a NUL byte. Ctrl-C raises
    KeyboardInterrupt within about a second while mesh text is read.
    """
    encoded = _path(path, "path")
    try:
        V, F, uv, lines = _diskmap.read_mesh(encoded)
    except _diskmap._FileFailure as failure:
        raise _file_error(failure, path) from None
    _warn(lines, stacklevel=2)
    return V, F, uv


def write_mesh(path, V, F, uv):
    """Writes a mesh file in the format its name says.

    An OBJ file (a "vt" line per vertex) when path ends in .obj, otherwise
    mesh text with vertex ids row + 1 and a uv=(u v) entry on every vertex;
    gzip-compressed when it ends in .gz. The file is replaced only once it
    is complete. Vertices that no triangle uses are left out.

    Raises ValueError for bad arrays, for a name of a format it does not
    write (.off, .ply, .stl) and for a path with a NUL byte, and FileError
    (an OSError) when the file cannot be written.
    """
    encoded = _path(path, "path")
    try:
        _diskmap.write_mesh(encoded, V, F, uv)
    except _diskmap._FileFailure as failure:
        raise _file_error(failure, path) from None


def map_file(input, output, *, solver="auto", weights="cotan", boundary="circle", holes="pin",
             parts="longest", threads=1, fixed=None, fixed_uv=None):
    """Maps the mesh file input into the file output; returns the report.

    What diskmap -harmonic_map does with solver="cg", and diskmap-tools map
    with "cholesky": input is read as read_mesh reads it, output written as
    write_mesh writes it (by its name), the ids and attributes of a mesh
    text file kept, output replaced only once complete. The choices are
    map_to_disk's but for cut (diskmap-tools map --cut writes a cut mesh's
    seams), fixed naming vertex ids of the file; report["boundary_loop"]
    holds vertex ids. Warnings are
    issued as DiskmapWarning.

    Raises FileError (an OSError) as read_mesh and write_mesh do, MapError
    (whose message begins with the input path, as diskmap prints it),
    ValueError for unknown choices, an output name of a format it does not
    write, or a path with a NUL byte. Ctrl-C raises KeyboardInterrupt within
    about a second, the output left as it was.
    """
    encoded_input, encoded_output = _path(input, "input"), _path(output, "output")
    try:
        report = _diskmap.map_file(encoded_input, encoded_output,
                                   _choices(solver, weights, boundary, holes, parts), threads, fixed, fixed_uv)
    except _diskmap._FileFailure as failure:
        raise _file_error(failure, input, output) from None
    _warn(report["warnings"], stacklevel=2)
    return report
