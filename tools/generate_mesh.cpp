// diskmap-generate: writes a synthetic disk-topology triangle mesh as a .m file.
//
// The mesh is built from concentric rings over the unit disk: a centre vertex,
// then ring k = 1..R of 6k vertices at radius k/R. Consecutive rings are joined
// by a strip of triangles that walks both rings counter-clockwise, each step
// taking the shorter new edge that keeps the triangle counter-clockwise seen
// from +z. The outer ring is the one boundary loop; its vertices are evenly
// spaced on the unit circle, the first one at angle 0, and are never jittered.
// Interior vertices are moved by up to J ring spacings in radius and angle
// (J at most 0.3, beyond which the strips can fold); every face is checked to
// be counter-clockwise before anything is written. z is a smooth bumpy height
// field unless --flat is given.
//
// --irregular makes the triangles irregular: each step of a strip takes
// either counter-clockwise triangle at random (leaning towards the ring that
// lags behind, so that neither runs out long before the other) where their
// new edges are within a factor of 1.5 in length, rather than always the
// one with the shorter new edge, so that shapes and valences vary.
//
// --holes K removes K disjoint round patches of faces well inside the disk
// (every face touching a vertex of the patch) together with the patch's
// vertices; a vertex left with two separate runs of removed faces around it
// joins its patch, so each hole has a single boundary loop and the mesh stays
// manifold. --shuffle writes the Vertex lines and the Face lines in random
// order (Vertex lines still come first), ids unchanged.
//
// The same command line always writes the same bytes: randomness comes from
// std::mt19937_64 seeded with --seed, mapped to numbers by this file alone.
//
// Exit status: 0 on success, 2 on a wrong command line, 1 when the output
// cannot be written (or, which the jitter limit rules out, a face folds over).

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: diskmap-generate --vertices N [--seed S] [--shuffle] [--holes K] [--flat] "
    "[--jitter J] [--irregular] [--ids-stride K] OUT.m\n";
constexpr long long kMaxVertices = 50'000'000;
constexpr double kMaxJitter = 0.3;

struct Options {
    long long vertices = 0;
    std::uint64_t seed = 1;
    bool shuffle = false;
    int holes = 0;
    bool flat = false;
    double jitter = 0.25;
    bool irregular = false;
    long long idsStride = 1;
    std::string output;
};

struct Point {
    double x;
    double y;
    double z;
};

struct Triangle {
    int a;
    int b;
    int c;
};

struct Disk {
    std::vector<Point> points;
    std::vector<Triangle> faces;
};

// Uniform double in [0, 1) from the top 53 bits of one draw.
double uniform01(std::mt19937_64& rng) { return static_cast<double>(rng() >> 11) * 0x1.0p-53; }

double uniformIn(std::mt19937_64& rng, double lo, double hi) { return lo + (hi - lo) * uniform01(rng); }

double height(double x, double y) {
    return 0.18 * std::sin(2.1 * x + 0.4) * std::cos(2.7 * y - 0.3) + 0.07 * std::sin(6.3 * x * y + 1.1) +
           0.05 * std::cos(5.2 * x - 3.9 * y);
}

// Number of rings whose vertex count 1 + 3R(R+1) is closest to n.
int ringCountFor(long long n) {
    int rings = 1;
    auto count = [](long long r) { return 1 + 3 * r * (r + 1); };
    while (count(rings + 1) <= n) ++rings;
    if (count(rings + 1) - n < n - count(rings)) ++rings;
    return rings;
}

int ringStart(int k) { return k == 0 ? 0 : 1 + 3 * k * (k - 1); }

// Twice the signed area of triangle abc in the xy plane; positive when
// counter-clockwise.
double ccwArea(const Point& a, const Point& b, const Point& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double squaredDistance(const Point& a, const Point& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

Disk buildDisk(int rings, double jitter, bool irregular, std::mt19937_64& rng) {
    const double h = 1.0 / rings;
    const double twoPi = 2.0 * std::numbers::pi;
    Disk disk;
    disk.points.reserve(static_cast<std::size_t>(ringStart(rings + 1)));
    disk.faces.reserve(6 * static_cast<std::size_t>(rings) * rings);

    const double centreShift = 0.25 * jitter * h;
    const double cx = uniformIn(rng, -centreShift, centreShift);
    const double cy = uniformIn(rng, -centreShift, centreShift);
    disk.points.push_back({cx, cy, 0.0});
    for (int k = 1; k <= rings; ++k) {
        const int n = 6 * k;
        for (int i = 0; i < n; ++i) {
            double t = i;
            double r = k;
            if (k < rings) {
                t += uniformIn(rng, -jitter, jitter);
                r += uniformIn(rng, -jitter, jitter);
            }
            const double theta = twoPi * t / n;
            r *= h;
            disk.points.push_back({r * std::cos(theta), r * std::sin(theta), 0.0});
        }
    }

    for (int j = 0; j < 6; ++j) disk.faces.push_back({0, 1 + j, 1 + (j + 1) % 6});
    for (int k = 2; k <= rings; ++k) {
        const int inner = ringStart(k - 1);
        const int outer = ringStart(k);
        const int n = 6 * (k - 1);
        const int m = 6 * k;
        auto innerAt = [&](int i) { return inner + i % n; };
        auto outerAt = [&](int j) { return outer + j % m; };
        int i = 0;
        int j = 0;
        while (i < n || j < m) {
            // Each step adds the triangle with the shorter new edge, unless
            // only the other one is counter-clockwise.
            bool advanceInner = j == m;
            if (i < n && j < m) {
                const Point& a = disk.points[innerAt(i)];
                const Point& b = disk.points[outerAt(j)];
                const Point& nextA = disk.points[innerAt(i + 1)];
                const Point& nextB = disk.points[outerAt(j + 1)];
                const bool innerValid = ccwArea(a, b, nextA) > 0.0;
                const bool outerValid = ccwArea(a, b, nextB) > 0.0;
                const double innerEdge = squaredDistance(nextA, b);
                const double outerEdge = squaredDistance(a, nextB);
                bool innerPreferred = innerEdge < outerEdge;
                // Only between edges within a factor of 1.5 of each other,
                // so that a strip never builds a fold ahead of itself.
                if (irregular && innerValid && outerValid &&
                    std::max(innerEdge, outerEdge) < 2.25 * std::min(innerEdge, outerEdge)) {
                    const bool innerLags = static_cast<double>(i) / n < static_cast<double>(j) / m;
                    innerPreferred = uniform01(rng) < (innerLags ? 0.75 : 0.25);
                }
                advanceInner = innerValid && (!outerValid || innerPreferred);
            }
            if (advanceInner) {
                disk.faces.push_back({innerAt(i), outerAt(j), innerAt(i + 1)});
                ++i;
            } else {
                disk.faces.push_back({innerAt(i), outerAt(j), outerAt(j + 1)});
                ++j;
            }
        }
    }
    return disk;
}

// Faces of every vertex, as offsets into one flat list.
struct VertexFaces {
    std::vector<int> offset;
    std::vector<int> face;
};

VertexFaces vertexFaces(const Disk& disk) {
    VertexFaces vf;
    vf.offset.assign(disk.points.size() + 1, 0);
    for (const Triangle& t : disk.faces)
        for (int v : {t.a, t.b, t.c}) ++vf.offset[v + 1];
    for (std::size_t v = 0; v < disk.points.size(); ++v) vf.offset[v + 1] += vf.offset[v];
    vf.face.resize(disk.faces.size() * 3);
    std::vector<int> fill(vf.offset.begin(), vf.offset.end() - 1);
    for (std::size_t f = 0; f < disk.faces.size(); ++f) {
        const Triangle& t = disk.faces[f];
        for (int v : {t.a, t.b, t.c}) vf.face[fill[v]++] = static_cast<int>(f);
    }
    return vf;
}

// The two corners of t that follow v, in counter-clockwise order.
std::pair<int, int> cornersAfter(const Triangle& t, int v) {
    if (t.a == v) return {t.b, t.c};
    if (t.b == v) return {t.c, t.a};
    return {t.a, t.b};
}

// Whether removing the marked faces would leave v with nothing, or with two
// or more separate runs of faces around it (a pinch).
bool losesManifoldFan(const Disk& disk, const VertexFaces& vf, const std::vector<char>& faceRemoved, int v) {
    int removed = 0;
    int runStarts = 0;
    const int first = vf.offset[v];
    const int last = vf.offset[v + 1];
    for (int p = first; p < last; ++p) {
        const int f = vf.face[p];
        if (!faceRemoved[f]) continue;
        ++removed;
        // The face before f around v shares the edge from v to f's first corner.
        const int a = cornersAfter(disk.faces[f], v).first;
        bool previousRemoved = false;
        for (int q = first; q < last; ++q) {
            const int g = vf.face[q];
            if (cornersAfter(disk.faces[g], v).second == a) previousRemoved = faceRemoved[g] != 0;
        }
        if (!previousRemoved) ++runStarts;
    }
    return removed == last - first || runStarts > 1;
}

// Marks vertices and faces of `holes` disjoint patches. Returns false when
// the patches do not fit into the disk at this resolution.
bool cutHoles(const Disk& disk, int rings, int holes, std::mt19937_64& rng, std::vector<char>& vertexRemoved,
              std::vector<char>& faceRemoved) {
    const double h = 1.0 / rings;
    const double radius = std::max(3.0 * h, 0.3 / std::sqrt(static_cast<double>(holes)));
    const double reach = 1.0 - radius - 4.0 * h;
    const double separation = 2.0 * radius + 4.0 * h;
    if (reach <= 0.0) return false;
    std::vector<Point> centres;
    for (int attempt = 0; static_cast<int>(centres.size()) < holes; ++attempt) {
        if (attempt == 10000) return false;
        const double x = uniformIn(rng, -reach, reach);
        const double y = uniformIn(rng, -reach, reach);
        if (x * x + y * y > reach * reach) continue;
        bool apart = true;
        for (const Point& c : centres) apart = apart && std::hypot(c.x - x, c.y - y) >= separation;
        if (apart) centres.push_back({x, y, 0.0});
    }

    for (std::size_t v = 0; v < disk.points.size(); ++v)
        for (const Point& c : centres)
            if (std::hypot(disk.points[v].x - c.x, disk.points[v].y - c.y) < radius) vertexRemoved[v] = 1;

    const VertexFaces vf = vertexFaces(disk);
    for (bool grown = true; grown;) {
        grown = false;
        for (std::size_t f = 0; f < disk.faces.size(); ++f) {
            const Triangle& t = disk.faces[f];
            faceRemoved[f] = vertexRemoved[t.a] || vertexRemoved[t.b] || vertexRemoved[t.c];
        }
        for (std::size_t f = 0; f < disk.faces.size(); ++f) {
            if (!faceRemoved[f]) continue;
            const Triangle& t = disk.faces[f];
            for (int v : {t.a, t.b, t.c}) {
                if (vertexRemoved[v] || !losesManifoldFan(disk, vf, faceRemoved, v)) continue;
                vertexRemoved[v] = 1;
                grown = true;
            }
        }
    }
    return true;
}

// Buffered writer that remembers the first failure.
class Output {
public:
    explicit Output(std::FILE* file) : file_(file), buffer_(1 << 20) {}

    void text(std::string_view s) {
        reserve(s.size());
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }

    void integer(long long value) {
        reserve(24);
        used_ = static_cast<std::size_t>(
            std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), value).ptr -
            buffer_.data());
    }

    void number(double value) {
        reserve(32);
        used_ =
            static_cast<std::size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(),
                                                   value, std::chars_format::general, 9)
                                         .ptr -
                                     buffer_.data());
    }

    void flush() {
        if (used_ > 0 && ok_ && std::fwrite(buffer_.data(), 1, used_, file_) != used_) ok_ = false;
        used_ = 0;
    }

    // Flushes and closes the file; true when every write and the close succeeded.
    bool close() {
        flush();
        const bool closed = std::fclose(file_) == 0;
        return ok_ && closed;
    }

private:
    void reserve(std::size_t n) {
        if (buffer_.size() - used_ < n) flush();
    }

    std::FILE* file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

template <typename T>
std::optional<T> parseNumber(const char* text) {
    T value{};
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || ptr == text) return std::nullopt;
    return value;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    bool haveVertices = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto wholeIn = [&](long long lo, long long hi) -> std::optional<long long> {
            if (!hasValue) return std::nullopt;
            auto v = parseNumber<long long>(argv[++i]);
            if (!v || *v < lo || *v > hi) return std::nullopt;
            return v;
        };
        if (arg == "--vertices") {
            auto v = wholeIn(1, kMaxVertices);
            if (!v) return std::nullopt;
            options.vertices = *v;
            haveVertices = true;
        } else if (arg == "--seed") {
            if (!hasValue) return std::nullopt;
            auto v = parseNumber<std::uint64_t>(argv[++i]);
            if (!v) return std::nullopt;
            options.seed = *v;
        } else if (arg == "--holes") {
            auto v = wholeIn(0, 1000);
            if (!v) return std::nullopt;
            options.holes = static_cast<int>(*v);
        } else if (arg == "--jitter") {
            if (!hasValue) return std::nullopt;
            auto v = parseNumber<double>(argv[++i]);
            if (!v || !(*v >= 0.0 && *v <= kMaxJitter)) return std::nullopt;
            options.jitter = *v;
        } else if (arg == "--ids-stride") {
            auto v = wholeIn(1, std::numeric_limits<std::int32_t>::max());
            if (!v) return std::nullopt;
            options.idsStride = *v;
        } else if (arg == "--shuffle") {
            options.shuffle = true;
        } else if (arg == "--irregular") {
            options.irregular = true;
        } else if (arg == "--flat") {
            options.flat = true;
        } else if (arg.starts_with("-") || !options.output.empty()) {
            return std::nullopt;
        } else {
            options.output = arg;
        }
    }
    if (!haveVertices || options.output.empty()) return std::nullopt;
    return options;
}

// Kept items in file order: their indices, shuffled when asked.
std::vector<int> writeOrder(const std::vector<char>& removed, bool shuffle, std::mt19937_64& rng) {
    std::vector<int> order;
    order.reserve(removed.size());
    for (std::size_t i = 0; i < removed.size(); ++i)
        if (!removed[i]) order.push_back(static_cast<int>(i));
    if (shuffle)
        for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng() % i]);
    return order;
}

// Ids 1, 1 + stride, 1 + 2 stride, ... for the kept items in index order
// (removed ones get 0); none when the largest id would not fit 32 bits.
std::optional<std::vector<long long>> assignIds(const std::vector<char>& removed, long long stride) {
    std::vector<long long> ids(removed.size(), 0);
    long long next = 1;
    for (std::size_t i = 0; i < removed.size(); ++i) {
        if (removed[i]) continue;
        if (next > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
        ids[i] = next;
        next += stride;
    }
    return ids;
}

int fail(const char* message) {
    std::fprintf(stderr, "diskmap-generate: %s\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) return fail("wrong command line");

    std::mt19937_64 rng(options->seed);
    const int rings = ringCountFor(options->vertices);
    Disk disk = buildDisk(rings, options->jitter, options->irregular, rng);
    if (!options->flat)
        for (Point& p : disk.points) p.z = height(p.x, p.y);

    for (std::size_t f = 0; f < disk.faces.size(); ++f) {
        const Triangle& t = disk.faces[f];
        if (ccwArea(disk.points[t.a], disk.points[t.b], disk.points[t.c]) > 0.0) continue;
        std::fprintf(stderr,
                     "diskmap-generate: face %zu folds over; use another --seed or a smaller --jitter\n",
                     f + 1);
        return 1;
    }

    std::vector<char> vertexRemoved(disk.points.size(), 0);
    std::vector<char> faceRemoved(disk.faces.size(), 0);
    if (options->holes > 0 && !cutHoles(disk, rings, options->holes, rng, vertexRemoved, faceRemoved))
        return fail("too many holes for this number of vertices");

    const std::optional<std::vector<long long>> vertexId = assignIds(vertexRemoved, options->idsStride);
    const std::optional<std::vector<long long>> faceId = assignIds(faceRemoved, options->idsStride);
    if (!vertexId || !faceId) return fail("--ids-stride makes ids beyond the 32-bit range");
    const std::vector<int> vertexOrder = writeOrder(vertexRemoved, options->shuffle, rng);
    const std::vector<int> faceOrder = writeOrder(faceRemoved, options->shuffle, rng);

    std::FILE* file = std::fopen(options->output.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "diskmap-generate: cannot open %s for writing: %s\n", options->output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    Output out(file);
    for (int v : vertexOrder) {
        const Point& p = disk.points[v];
        out.text("Vertex ");
        out.integer((*vertexId)[v]);
        out.text(" ");
        out.number(p.x);
        out.text(" ");
        out.number(p.y);
        out.text(" ");
        out.number(p.z);
        out.text("\n");
    }
    for (int f : faceOrder) {
        const Triangle& t = disk.faces[f];
        out.text("Face ");
        out.integer((*faceId)[f]);
        for (int v : {t.a, t.b, t.c}) {
            out.text(" ");
            out.integer((*vertexId)[v]);
        }
        out.text("\n");
    }
    if (!out.close()) {
        std::fprintf(stderr, "diskmap-generate: cannot write %s: %s\n", options->output.c_str(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
