// Renders the animated background's picture: a dark, low-contrast stylised map of Russia in a
// portrait frame, with city lights at the points the background's motorway routes pass through.
// Usage: ru_map_background <output.jpg>
#include "core/theme/palette.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTextStream>

#include <array>
#include <cmath>
#include <vector>

namespace {

// Size of the portrait picture in pixels. Warp multiplies its fractional targets by these values.
constexpr int kWidth = 860;
constexpr int kHeight = 1720;
constexpr double kPi = 3.14159265358979323846;

// Degrees. Longitude may exceed 180 so that Chukotka continues eastwards without a jump.
struct LonLat {
    double lon;
    double lat;
};

// Lambert conformal conic projection, standard parallels 50° and 70° N, centre 100° E.
QPointF project(LonLat p) {
    // These constants are recomputed on every call; the cost is small next to the drawing.
    const double phi1 = 50.0 * kPi / 180.0;
    const double phi2 = 70.0 * kPi / 180.0;
    const double lambda0 = 100.0 * kPi / 180.0;
    // Cone constant of the projection. For 50° and 70° it is about ln(0.643/0.342) /
    // ln(5.671/2.747) ≈ 0.631/0.725 ≈ 0.87.
    const double n = std::log(std::cos(phi1) / std::cos(phi2)) /
                     std::log(std::tan(kPi / 4 + phi2 / 2) / std::tan(kPi / 4 + phi1 / 2));
    // Scale for a sphere of radius 1. The absolute units do not matter because Warp fits the
    // projected points to picture fractions.
    const double f = std::cos(phi1) * std::pow(std::tan(kPi / 4 + phi1 / 2), n) / n;
    const double phi = p.lat * kPi / 180.0;
    // Distance from the cone's apex, which shrinks as latitude rises.
    const double rho = f / std::pow(std::tan(kPi / 4 + phi / 2), n);
    // The 100° E meridian gets angle 0. Moscow (37.62° E) gets about 0.87 × (−62.4°) ≈ −54°, so it
    // lies on the negative-x side.
    const double theta = n * (p.lon * kPi / 180.0 - lambda0);
    return {rho * std::sin(theta), -rho * std::cos(theta)};  // y grows downwards
}

// Solves a small dense system in place (Gaussian elimination with partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    // `a` and `b` are taken by value, so the caller's matrix stays intact and can be solved again
    // for a second right-hand side.
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        // Partial pivoting is needed here: the spline matrix has zeros on its diagonal (the kernel
        // of a point with itself is 0) and a zero 3×3 corner. Without pivoting, the first
        // elimination step would divide by zero.
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        std::swap(a[col], a[pivot]);
        std::swap(b[col], b[pivot]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double factor = a[r][col] / a[col][col];
            for (std::size_t c = col; c < n; ++c) a[r][c] -= factor * a[col][c];
            b[r] -= factor * b[col];
        }
    }
    std::vector<double> x(n);
    // Back substitution from the last row to the first. The `i-- > 0` form visits n−1 down to 0
    // without an unsigned index wrapping below zero.
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t c = i + 1; c < n; ++c) sum -= a[i][c] * x[c];
        x[i] = sum / a[i][i];
    }
    return x;
}

// A thin-plate spline from projected coordinates to picture fractions that passes exactly
// through the anchors (the cities the motorway routes are drawn through).
class Warp {
public:
    // Pairs a geographic place with the fraction of the picture (0..1 in each axis) where it must
    // land.
    struct Anchor {
        LonLat city;
        QPointF target;  // fraction of the picture
    };

    // Sets up an (n+3)×(n+3) system, which is 22×22 for the nineteen anchors in main. The first n
    // rows ask the spline to hit each anchor. The last three rows force the kernel weights to sum
    // to zero and to have zero moments in x and y, which separates the bending part from the
    // affine part.
    explicit Warp(const std::vector<Anchor>& anchors) {
        for (const Anchor& a : anchors) {
            sources_.push_back(project(a.city));
        }
        const std::size_t n = sources_.size();
        std::vector<std::vector<double>> m(n + 3, std::vector<double>(n + 3, 0.0));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) m[i][j] = kernel(sources_[i], sources_[j]);
            // Affine columns: a constant, plus a term in x and a term in y of the projected point.
            m[i][n] = 1;
            m[i][n + 1] = sources_[i].x();
            m[i][n + 2] = sources_[i].y();
            m[n][i] = 1;
            m[n + 1][i] = sources_[i].x();
            m[n + 2][i] = sources_[i].y();
        }
        // The last three entries stay zero to match the side conditions.
        std::vector<double> bx(n + 3, 0.0), by(n + 3, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            bx[i] = anchors[i].target.x();
            by[i] = anchors[i].target.y();
        }
        // Horizontal and vertical targets are solved separately against the same matrix, which
        // `solve` copies on each call.
        wx_ = solve(m, bx);
        wy_ = solve(m, by);
    }

    // Picture pixel of a place.
    QPointF operator()(LonLat p) const {
        // Sums the affine part (the last three weights) and each anchor's weighted kernel. At an
        // anchor this reproduces its target exactly. For example, Moscow's (0.21, 0.50) becomes
        // pixel (180.6, 860).
        const QPointF s = project(p);
        const std::size_t n = sources_.size();
        double x = wx_[n] + wx_[n + 1] * s.x() + wx_[n + 2] * s.y();
        double y = wy_[n] + wy_[n + 1] * s.x() + wy_[n + 2] * s.y();
        for (std::size_t i = 0; i < n; ++i) {
            const double u = kernel(s, sources_[i]);
            x += wx_[i] * u;
            y += wy_[i] * u;
        }
        return {x * kWidth, y * kHeight};
    }

private:
    // The thin-plate kernel r² ln r. Its limit at r = 0 is 0, and the guard returns that value
    // instead of evaluating log 0.
    static double kernel(QPointF a, QPointF b) {
        const double dx = a.x() - b.x();
        const double dy = a.y() - b.y();
        const double r2 = dx * dx + dy * dy;
        return r2 <= 0 ? 0.0 : r2 * std::log(std::sqrt(r2));
    }

    // Anchors in projected coordinates, kept so that evaluation can measure distances to them.
    std::vector<QPointF> sources_;
    // n kernel weights followed by three affine weights for each axis.
    std::vector<double> wx_, wy_;
};

// Hand-simplified outline of the mainland, clockwise from the Finnish border near Vyborg.
// Longitudes beyond 180 continue eastwards across the antimeridian (Chukotka).
const std::vector<LonLat> kMainland = {
    {28.0, 60.6}, {29.2, 61.3}, {31.0, 62.5}, {30.0, 63.8}, {29.6, 65.2}, {30.1, 67.0},
    {28.8, 68.5}, {29.3, 69.3}, {31.0, 69.8}, {33.0, 69.4}, {36.5, 69.1}, {40.5, 67.8},
    {41.2, 66.8}, {40.2, 66.2}, {38.0, 66.0}, {35.0, 66.4}, {33.5, 66.8}, {32.6, 67.0},
    {34.5, 65.0}, {36.5, 64.3}, {37.8, 64.5}, {40.5, 64.6}, {42.0, 66.0}, {44.0, 66.2},
    {44.2, 68.4}, {46.0, 68.0}, {48.0, 67.7}, {50.0, 68.0}, {53.0, 68.6}, {55.0, 68.4},
    {58.0, 68.9}, {60.5, 69.8}, {64.0, 69.4}, {66.8, 70.3}, {67.0, 71.5}, {68.8, 72.9},
    {70.0, 73.4}, {72.0, 72.6}, {72.8, 71.0}, {73.5, 68.5}, {74.8, 69.8}, {75.5, 71.5},
    {78.0, 72.2}, {80.0, 72.3}, {81.0, 71.5}, {83.0, 70.5}, {82.5, 72.3}, {80.8, 73.6},
    {86.8, 74.5}, {89.0, 75.5}, {95.0, 76.1}, {100.0, 76.6}, {104.3, 77.7}, {108.0, 76.7},
    {112.0, 76.4}, {113.5, 75.7}, {111.0, 74.0}, {108.5, 73.4}, {113.0, 73.6}, {118.0, 73.3},
    {123.0, 73.1}, {126.5, 73.5}, {129.0, 72.3}, {132.0, 71.3}, {136.0, 71.5}, {140.0, 72.5},
    {146.0, 72.3}, {150.0, 71.5}, {154.0, 70.9}, {158.0, 70.8}, {160.5, 69.6}, {164.0, 69.8},
    {168.0, 70.0}, {170.5, 70.1}, {175.0, 69.8}, {180.0, 68.8}, {184.5, 67.6}, {188.0, 66.6},
    {190.3, 66.0}, {187.0, 65.4}, {186.0, 64.4}, {182.5, 65.3}, {179.5, 64.8}, {177.5, 64.8},
    {178.5, 63.2}, {179.3, 62.3}, {176.0, 62.0}, {173.0, 61.2}, {170.5, 60.0}, {166.0, 59.8},
    {163.5, 59.9}, {163.2, 58.0}, {162.2, 56.5}, {161.8, 54.5}, {159.0, 53.0}, {156.7, 51.0},
    {156.0, 53.0}, {155.6, 55.5}, {156.4, 57.6}, {158.0, 58.0}, {160.0, 59.5}, {161.5, 60.5},
    {159.0, 61.5}, {156.0, 61.5}, {154.0, 59.5}, {151.0, 59.4}, {148.0, 59.3}, {145.0, 59.4},
    {142.5, 59.2}, {140.5, 58.0}, {138.0, 56.4}, {137.0, 54.4}, {139.6, 54.2}, {141.3, 52.9},
    {140.6, 51.2}, {140.4, 49.0}, {139.0, 47.5}, {137.0, 45.5}, {135.3, 43.9}, {133.0, 42.8},
    {131.9, 43.0}, {130.7, 42.3}, {130.9, 43.4}, {131.3, 44.9}, {133.0, 45.2}, {134.7, 47.7},
    {135.0, 48.4}, {133.0, 48.1}, {131.0, 47.7}, {129.5, 49.4}, {127.5, 50.2}, {126.0, 52.8},
    {123.5, 53.5}, {120.8, 53.3}, {119.8, 52.0}, {117.8, 49.6}, {116.0, 50.0}, {113.0, 49.6},
    {110.0, 49.2}, {107.5, 49.9}, {104.5, 50.3}, {102.0, 51.4}, {99.5, 51.8}, {98.0, 50.5},
    {96.0, 49.9}, {93.0, 50.5}, {90.0, 50.0}, {87.8, 49.1}, {85.5, 49.6}, {83.5, 51.0},
    {81.0, 51.0}, {79.5, 52.3}, {77.8, 53.3}, {76.5, 54.1}, {74.0, 53.6}, {72.5, 54.1},
    {70.5, 55.2}, {68.5, 55.2}, {65.5, 54.7}, {62.0, 54.0}, {61.0, 52.9}, {60.8, 51.6},
    {58.5, 51.0}, {56.0, 50.8}, {54.0, 51.2}, {51.5, 51.5}, {50.0, 51.3}, {48.7, 50.6},
    {47.5, 50.4}, {46.7, 49.3}, {47.2, 48.1}, {48.0, 47.5}, {49.0, 46.5}, {48.0, 45.8},
    {47.5, 45.0}, {47.0, 44.3}, {47.6, 43.3}, {47.8, 42.3}, {48.5, 41.8}, {47.3, 41.3},
    {46.2, 41.8}, {45.5, 42.5}, {44.5, 42.7}, {43.0, 43.0}, {41.5, 43.3}, {40.0, 43.4},
    {39.0, 44.1}, {37.8, 44.7}, {36.7, 45.2}, {37.5, 46.0}, {38.3, 46.4}, {38.9, 47.1},
    {39.7, 47.8}, {40.1, 48.8}, {40.0, 49.6}, {38.5, 50.0}, {36.5, 50.3}, {35.3, 51.1},
    {34.2, 51.9}, {34.0, 52.6}, {32.0, 52.2}, {31.8, 53.1}, {32.6, 53.8}, {31.0, 55.8},
    {29.5, 56.1}, {28.1, 56.5}, {27.7, 57.3}, {27.4, 58.0}, {28.0, 59.4}, {29.5, 59.9},
    {30.3, 59.95}, {29.1, 60.2},
};

// Each ring is drawn as a closed subpath of its own and added to the land path.
const std::vector<std::vector<LonLat>> kIslands = {
    // Kaliningrad region
    {{19.7, 54.4}, {22.8, 54.4}, {22.9, 55.0}, {21.3, 55.3}, {20.0, 54.9}},
    // Novaya Zemlya
    {{52.0, 70.8}, {54.5, 70.7}, {57.5, 70.6}, {56.0, 72.5}, {58.0, 74.5}, {61.0, 75.8},
     {66.0, 76.8}, {68.5, 77.0}, {64.0, 76.0}, {59.0, 75.5}, {55.5, 73.5}, {53.0, 72.0}},
    // Severnaya Zemlya
    {{94.5, 79.3}, {97.0, 78.3}, {101.5, 78.5}, {104.0, 79.2}, {100.5, 80.7}, {96.0, 80.3}},
    // New Siberian Islands
    {{136.0, 75.0}, {140.0, 74.3}, {146.0, 75.0}, {149.0, 75.4}, {144.0, 76.1}, {138.0, 76.0}},
    // Wrangel Island
    {{178.5, 71.0}, {181.5, 70.8}, {182.4, 71.3}, {180.0, 71.6}},
    // Sakhalin
    {{142.0, 46.0}, {143.5, 46.6}, {143.2, 49.0}, {144.5, 49.2}, {143.0, 51.0}, {143.3, 53.0},
     {142.8, 54.4}, {142.2, 53.4}, {141.7, 51.5}, {142.1, 48.5}, {141.9, 46.6}},
};

// A city light and the name that road ends look it up by.
struct City {
    const char* name;
    LonLat place;
    double weight;  // 0..1, the size of its light
};

// The names must match the strings in kRoads exactly, because `city` compares them character for
// character.
const std::vector<City> kCities = {
    {"Moscow", {37.62, 55.75}, 1.0},        {"Saint Petersburg", {30.32, 59.94}, 0.8},
    {"Tver", {35.9, 56.86}, 0.25},          {"Veliky Novgorod", {31.27, 58.52}, 0.2},
    {"Nizhny Novgorod", {44.0, 56.33}, 0.45}, {"Kazan", {49.1, 55.8}, 0.55},
    {"Yekaterinburg", {60.6, 56.84}, 0.55}, {"Novosibirsk", {82.9, 55.0}, 0.55},
    {"Krasnoyarsk", {92.87, 56.01}, 0.45},  {"Irkutsk", {104.3, 52.29}, 0.4},
    {"Khabarovsk", {135.07, 48.48}, 0.35},  {"Vladivostok", {131.9, 43.12}, 0.4},
    {"Voronezh", {39.2, 51.67}, 0.4},       {"Rostov-on-Don", {39.7, 47.23}, 0.45},
    {"Krasnodar", {38.98, 45.04}, 0.45},    {"Sochi", {39.72, 43.6}, 0.3},
    {"Samara", {50.1, 53.2}, 0.45},         {"Ufa", {55.96, 54.74}, 0.4},
    {"Chelyabinsk", {61.4, 55.16}, 0.4},    {"Omsk", {73.37, 54.99}, 0.4},
    {"Perm", {56.25, 58.01}, 0.35},         {"Volgograd", {44.5, 48.7}, 0.4},
    {"Saratov", {46.03, 51.53}, 0.3},       {"Tyumen", {65.53, 57.15}, 0.3},
    {"Tomsk", {84.95, 56.5}, 0.25},         {"Barnaul", {83.78, 53.35}, 0.3},
    {"Kemerovo", {86.09, 55.35}, 0.25},     {"Chita", {113.5, 52.03}, 0.25},
    {"Ulan-Ude", {107.6, 51.83}, 0.25},     {"Yakutsk", {129.73, 62.03}, 0.25},
    {"Magadan", {150.8, 59.57}, 0.15},      {"Petropavlovsk", {158.65, 53.02}, 0.2},
    {"Norilsk", {88.2, 69.35}, 0.15},       {"Surgut", {73.4, 61.25}, 0.2},
    {"Murmansk", {33.08, 68.97}, 0.25},     {"Arkhangelsk", {40.54, 64.54}, 0.25},
    {"Kaliningrad", {20.5, 54.71}, 0.3},    {"Astrakhan", {48.03, 46.35}, 0.25},
    {"Makhachkala", {47.5, 42.98}, 0.25},   {"Orenburg", {55.1, 51.77}, 0.25},
    {"Yaroslavl", {39.87, 57.63}, 0.3},     {"Blagoveshchensk", {127.53, 50.27}, 0.15},
    {"Vologda", {39.9, 59.22}, 0.2},        {"Kirov", {49.66, 58.6}, 0.2},
    {"Syktyvkar", {50.84, 61.67}, 0.15},    {"Penza", {45.0, 53.2}, 0.2},
    {"Bryansk", {34.36, 53.24}, 0.2},       {"Smolensk", {32.05, 54.78}, 0.2},
};

// Faint secondary roads between cities (by name).
const std::vector<std::pair<const char*, const char*>> kRoads = {
    {"Moscow", "Yaroslavl"},        {"Yaroslavl", "Vologda"},       {"Vologda", "Arkhangelsk"},
    {"Saint Petersburg", "Murmansk"}, {"Moscow", "Smolensk"},       {"Moscow", "Bryansk"},
    {"Moscow", "Nizhny Novgorod"},  {"Nizhny Novgorod", "Kazan"},  {"Kazan", "Perm"},
    {"Perm", "Yekaterinburg"},      {"Kazan", "Ufa"},              {"Ufa", "Chelyabinsk"},
    {"Moscow", "Penza"},            {"Penza", "Samara"},           {"Samara", "Ufa"},
    {"Samara", "Orenburg"},         {"Saratov", "Volgograd"},      {"Voronezh", "Saratov"},
    {"Volgograd", "Astrakhan"},     {"Rostov-on-Don", "Volgograd"}, {"Krasnodar", "Sochi"},
    {"Astrakhan", "Makhachkala"},   {"Yekaterinburg", "Tyumen"},   {"Tyumen", "Omsk"},
    {"Chelyabinsk", "Omsk"},        {"Omsk", "Novosibirsk"},       {"Novosibirsk", "Tomsk"},
    {"Novosibirsk", "Barnaul"},     {"Novosibirsk", "Kemerovo"},   {"Kemerovo", "Krasnoyarsk"},
    {"Tyumen", "Surgut"},           {"Irkutsk", "Ulan-Ude"},       {"Ulan-Ude", "Chita"},
    {"Chita", "Blagoveshchensk"},   {"Blagoveshchensk", "Khabarovsk"}, {"Khabarovsk", "Vladivostok"},
    {"Yakutsk", "Magadan"},         {"Kazan", "Kirov"},            {"Kirov", "Syktyvkar"},
    {"Krasnoyarsk", "Norilsk"},     {"Bryansk", "Voronezh"},
};

// Linear search by name. An unknown name stops the program through qFatal, so a misspelt road end
// never draws a stray line.
const City& city(const char* name) {
    for (const City& c : kCities)
        if (std::string_view(c.name) == name) return c;
    qFatal("unknown city %s", name);
}

// Interpolates each edge in steps of about half a degree before warping. For example, the edge
// (28.0, 60.6)→(29.2, 61.3) is about 1.39° long and gets 2 steps, at f = 0 and f = 0.5. Each
// edge's end point is drawn as the start of the next edge, and closeSubpath supplies the last
// segment back to the first point.
QPainterPath outlinePath(const Warp& warp, const std::vector<LonLat>& ring) {
    // Densify so the warp bends long edges smoothly.
    QPainterPath path;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const LonLat a = ring[i];
        const LonLat b = ring[(i + 1) % ring.size()];
        // Any edge shorter than half a degree still gets one step, which is its start point.
        const int steps = std::max(1, int(std::hypot(b.lon - a.lon, b.lat - a.lat) / 0.5));
        for (int s = 0; s < steps; ++s) {
            const double f = double(s) / steps;
            const QPointF p = warp({a.lon + (b.lon - a.lon) * f, a.lat + (b.lat - a.lat) * f});
            // Only the very first point starts the subpath; every later point, on every edge,
            // continues it.
            if (i == 0 && s == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
    }
    path.closeSubpath();
    return path;
}

// Unlike outlinePath, this includes both end points and uses at least 2 steps, so even a short
// road gets a midpoint bent by the warp. For example, Moscow–Yaroslavl spans about 2.93° and gets
// 5 steps, so 6 points.
QPainterPath linePath(const Warp& warp, LonLat a, LonLat b) {
    QPainterPath path;
    const int steps = std::max(2, int(std::hypot(b.lon - a.lon, b.lat - a.lat) / 0.5));
    for (int s = 0; s <= steps; ++s) {
        const double f = double(s) / steps;
        const QPointF p = warp({a.lon + (b.lon - a.lon) * f, a.lat + (b.lat - a.lat) * f});
        if (s == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    return path;
}

// The theme's accent at `alpha` (0..255).
QColor primaryAt(int alpha) {
    // With alpha 0 this becomes the halo's outer stop, so the halo fades to a transparent accent
    // hue rather than to transparent black.
    QColor colour = QColor::fromRgba(korvanta::palette::primary);
    colour.setAlpha(alpha);
    return colour;
}

void drawLight(QPainter& painter, QPointF at, double weight) {
    // Halo radius grows from 10 px at weight 0 to 56 px at weight 1. Moscow gets 56 px and Magadan
    // (0.15) about 16.9 px.
    const double glow = 10 + 46 * weight;
    QRadialGradient halo(at, glow);
    // Inner halo opacity runs from 70 at weight 0 to 150 at weight 1.
    halo.setColorAt(0.0, QColor(255, 170, 110, int(70 + 80 * weight)));
    halo.setColorAt(0.35, QColor(255, 120, 50, int(22 + 30 * weight)));
    halo.setColorAt(1.0, primaryAt(0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(at, glow, glow);
    // A small bright core from 1.8 px to 5 px, drawn over the halo with the pen still off.
    const double core = 1.8 + 3.2 * weight;
    painter.setBrush(QColor(255, 226, 196, int(150 + 90 * weight)));
    painter.drawEllipse(at, core, core);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // QGuiApplication has already removed the Qt options it recognises from argc, so this check
    // sees only the program's own arguments. A usage error returns 2.
    if (argc != 2) {
        QTextStream(stderr) << "usage: ru_map_background <output.jpg>\n";
        return 2;
    }

    // The motorway routes of the background start in Moscow and run to Saint Petersburg,
    // along the Trans-Siberian corridor to Khabarovsk and south to Krasnodar; these cities
    // are pinned to the route points.
    const Warp warp({
        {{37.62, 55.75}, {0.21, 0.50}},   // Moscow
        {{30.32, 59.94}, {0.14, 0.34}},   // Saint Petersburg
        {{49.10, 55.80}, {0.28, 0.56}},   // Kazan
        {{60.60, 56.84}, {0.37, 0.52}},   // Yekaterinburg
        {{82.90, 55.00}, {0.51, 0.50}},   // Novosibirsk
        {{92.87, 56.01}, {0.57, 0.46}},   // Krasnoyarsk
        {{104.30, 52.29}, {0.67, 0.50}},  // Irkutsk
        {{135.07, 48.48}, {0.88, 0.58}},  // Khabarovsk
        {{39.20, 51.67}, {0.22, 0.62}},   // Voronezh
        {{38.98, 45.04}, {0.22, 0.78}},   // Krasnodar
        // The rim, placed so the whole country keeps one gentle vertical stretch.
        {{20.50, 54.71}, {0.06, 0.50}},   // Kaliningrad
        {{33.08, 68.97}, {0.17, 0.21}},   // Murmansk
        {{88.20, 69.35}, {0.54, 0.20}},   // Norilsk
        {{104.30, 77.70}, {0.64, 0.05}},  // Cape Chelyuskin
        {{129.73, 62.03}, {0.80, 0.33}},  // Yakutsk
        {{190.30, 66.00}, {0.985, 0.22}}, // Cape Dezhnev
        {{156.70, 51.00}, {0.965, 0.50}}, // Cape Lopatka
        {{131.90, 43.12}, {0.86, 0.68}},  // Vladivostok
        {{47.50, 42.98}, {0.30, 0.82}},   // Makhachkala
    });

    // No alpha channel is needed, since the sea fill covers every pixel and JPEG keeps none.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    // Deep blue-black sea with a soft light in the middle.
    QLinearGradient sea(0, 0, 0, kHeight);
    sea.setColorAt(0.0, QColor(9, 11, 15));
    sea.setColorAt(0.5, QColor(14, 18, 24));
    sea.setColorAt(1.0, QColor(8, 10, 13));
    painter.fillRect(image.rect(), sea);

    // Graticule.
    painter.setPen(QPen(QColor(30, 38, 48), 1.2));
    painter.setBrush(Qt::NoBrush);
    // The graticule runs across 10°–195° E and 38°–82° N, wider than the land, so it reaches the
    // picture's edges. It is drawn here under the land and repeated more faintly over it below.
    for (int lat = 40; lat <= 80; lat += 5) painter.drawPath(linePath(warp, {10, double(lat)}, {195, double(lat)}));
    for (int lon = 20; lon <= 190; lon += 10) painter.drawPath(linePath(warp, {double(lon), 38}, {double(lon), 82}));

    // Land.
    QPainterPath land = outlinePath(warp, kMainland);
    for (const auto& island : kIslands) land.addPath(outlinePath(warp, island));
    // Where an island outline overlaps the mainland, winding fill keeps the overlap filled;
    // odd-even fill would cut a hole there.
    land.setFillRule(Qt::WindingFill);
    // The gradient spans 20 % to 85 % of the height; land above or below it takes the end colours.
    QLinearGradient landFill(0, kHeight * 0.2, 0, kHeight * 0.85);
    landFill.setColorAt(0.0, QColor(26, 30, 36));
    landFill.setColorAt(0.5, QColor(31, 35, 41));
    landFill.setColorAt(1.0, QColor(24, 27, 32));
    painter.setPen(Qt::NoPen);
    painter.setBrush(landFill);
    painter.drawPath(land);
    // Graticule faintly over the land too, then the coast with a soft glow.
    painter.save();
    // Clipping to the land limits the second, lighter graticule to land, on top of the fill just
    // drawn.
    painter.setClipPath(land);
    painter.setPen(QPen(QColor(40, 46, 54), 1.0));
    painter.setBrush(Qt::NoBrush);
    for (int lat = 40; lat <= 80; lat += 5) painter.drawPath(linePath(warp, {10, double(lat)}, {195, double(lat)}));
    for (int lon = 20; lon <= 190; lon += 10) painter.drawPath(linePath(warp, {double(lon), 38}, {double(lon), 82}));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    // A wide, faint accent stroke goes first and a thin grey line over it, giving the coast a soft
    // glow under a crisp edge.
    painter.setPen(QPen(primaryAt(26), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(land);
    painter.setPen(QPen(QColor(92, 100, 112), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(land);

    // Secondary roads.
    painter.setPen(QPen(QColor(150, 110, 80, 70), 1.6, Qt::DashLine, Qt::RoundCap));
    // Each road looks up both ends by name and is interpolated like the graticule, so it bends
    // with the warp.
    for (const auto& [from, to] : kRoads) painter.drawPath(linePath(warp, city(from).place, city(to).place));

    // City lights.
    for (const City& c : kCities) drawLight(painter, warp(c.place), c.weight);

    // A little grain keeps the dark gradients from banding once compressed.
    QRandomGenerator random(20240611);
    // The generator has a fixed seed, so every run gives the same grain and the same file. Opacity
    // is 0 to 5 out of 255, which is too faint to see but enough to break up banding.
    for (int i = 0; i < 60000; ++i) {
        const int x = int(random.bounded(kWidth));
        const int y = int(random.bounded(kHeight));
        painter.setPen(QColor(255, 255, 255, int(random.bounded(6))));
        painter.drawPoint(x, y);
    }
    painter.end();

    // The format is named explicitly, so the output path's extension does not choose it. Quality
    // is 86, and a failed write returns 1.
    if (!image.save(QString::fromLocal8Bit(argv[1]), "JPG", 86)) {
        QTextStream(stderr) << "could not write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
