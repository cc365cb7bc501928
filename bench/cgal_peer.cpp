// The only translation unit that includes CGAL.
#include "bench/cgal_peer.h"

#include <fstream>

#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_parameterization/Discrete_conformal_map_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/IO/File_off.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>
#include <CGAL/version.h>

namespace diskmap::bench {

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
using VertexDescriptor = boost::graph_traits<SurfaceMesh>::vertex_descriptor;
using HalfedgeDescriptor = boost::graph_traits<SurfaceMesh>::halfedge_descriptor;
namespace SMP = CGAL::Surface_mesh_parameterization;

}  // namespace

// The version macro is a string literal, so the compiler joins the three pieces into one constant
// with static lifetime.
const char* cgalPeerName() { return "CGAL " CGAL_VERSION_STR " discrete conformal map"; }

// Phases are timed as laps of one clock, so work done between two laps belongs to the later one.
PeerFigures measureCgalPeer(const char* inputPath, const char* outputPath) {
    PeerFigures figures;
    PhaseClock clock(figures.phases);
    SurfaceMesh mesh;
    {
        std::ifstream in(inputPath);
        if (!CGAL::IO::read_OFF(in, mesh)) {
            // An unreadable input returns here with -1, before any lap is recorded and before the
            // output is opened.
            figures.errorCode = -1;
            return figures;
        }
    }
    clock.lap("read");
    figures.vertexCount = static_cast<long long>(mesh.number_of_vertices());

    // Finding the border and adding the uv property come after the read lap, so their cost counts
    // as "parameterise".
    const HalfedgeDescriptor border = CGAL::Polygon_mesh_processing::longest_border(mesh).first;
    auto uv = mesh.add_property_map<VertexDescriptor, Kernel::Point_2>("v:uv").first;
    figures.errorCode =
        SMP::parameterize(mesh, SMP::Discrete_conformal_map_parameterizer_3<SurfaceMesh>(), border, uv);
    clock.lap("parameterise").solve = true;

    {
        // The block closes the stream before the lap below, so flushing the file is part of the
        // "write" time.
        std::ofstream out(outputPath);
        SMP::IO::output_uvmap_to_off(mesh, border, uv, out);
    }
    clock.lap("write");
    return figures;
}

}  // namespace diskmap::bench
