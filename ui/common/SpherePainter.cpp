#include "ui/common/SpherePainter.h"

#include <QTransform>

#include <numbers>

namespace {

using std::numbers::pi;

/// An angle that grows with time.
struct Phase {
    double speed;
    double start;

    [[nodiscard]] double at(double time) const { return speed * time + start; }
};

struct Blob {
    float hue;
    float saturation;
    float brightness;
    float opacity;
    double blurRadius;
    double radiusFactor;
    Phase rotation;
    Phase slow;
    Phase fast;
    QSizeF axes;
};

constexpr auto blobs = std::to_array<Blob>({
    {0.85, 0.8, 0.9, 0.12, 18, 1.15, {0.015, 0}, {0.25, 0}, {0.08, 0}, {1.1, 0.45}},
    {0, 0.85, 1, 0.18, 12, 1, {0.02, 0}, {0.35, 0}, {0.12, 0}, {1, 0.5}},
    {0.08, 0.9, 1, 0.2, 10, 0.95, {0.018, 0.3 * pi}, {0.3, 2}, {0.1, 1.5}, {0.85, 0.65}},
    {0.52, 0.9, 1, 0.22, 8, 0.9, {0.022, 0.7 * pi}, {0.4, 1}, {0.14, 3}, {0.75, 0.8}},
    {0.6, 0.85, 1, 0.25, 6, 0.85, {0.025, 1.1 * pi}, {0.28, 3}, {0.09, 2}, {0.7, 0.75}},
    {0.75, 0.8, 1, 0.28, 4, 0.75, {0.028, 0.5 * pi}, {0.45, 2}, {0.16, 4}, {0.6, 0.7}},
    {0.92, 0.7, 1, 0.3, 3, 0.6, {0.03, 1.4 * pi}, {0.32, 4}, {0.11, 1}, {0.55, 0.6}},
});

constexpr int segmentCount = 64;
/// The grids reach this far beyond the frame: one cell of the coarsest, to interpolate towards.
constexpr int margin = 8;

double excessOf(float level)
{
    return std::max(level - 0.1F, 0.0F);
}

QPolygonF outlineOf(const Blob &blob, QSizeF frame, float level, double time)
{
    const double energy = 1.5 * excessOf(level);
    const double radius = blob.radiusFactor * SpherePainter::baseRadius(frame, level);
    // Every multiple of the phases below repeats after 40 pi; the sine of a small angle is much cheaper.
    const double a = std::fmod(blob.slow.at(time), 40 * pi);
    const double b = std::fmod(blob.fast.at(time), 40 * pi);

    QPolygonF outline(segmentCount + 1);
    for (int i = 0; i <= segmentCount; ++i) {
        const double angle = 2 * pi * i / segmentCount;
        const double excited = 0.18 * std::sin(4 * b + 5 * angle) + 0.25 * std::cos(2 * a + 3 * angle)
                             + 0.35 * std::sin(3 * b + 2 * angle);
        const double resting = 0.15 * std::sin(1.3 * a + 1.5 * angle) + 0.12 * std::cos(0.8 * b + 4 * angle)
                             + 0.25 * std::sin(b + 2 * angle) + 0.18 * std::sin(a + 3 * angle);
        outline[i] = QPointF(std::cos(angle), std::sin(angle)) * radius * (0.55 + energy * excited + resting);
    }
    return QTransform()
        .translate(frame.width() / 2, frame.height() / 2)
        .rotateRadians(blob.rotation.at(time))
        .scale(blob.axes.width() * (1 + 0.08 * std::sin(0.3 * a)), blob.axes.height() * (1 + 0.08 * std::cos(0.25 * a)))
        .map(outline);
}

/// Notes, in each cell that the edge crosses, how the covered area changes from the cell on its left.
void traceEdge(Plane<float> &changes, QPointF from, QPointF to)
{
    const double direction = from.y() < to.y() ? 1 : -1;
    if (direction < 0) {
        std::swap(from, to);
    }
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter): y steps to whole numbers, which a double holds exactly.
    for (double y = from.y(); y < to.y(); y = std::floor(y) + 1) {
        const double bottom = std::min(std::floor(y) + 1, to.y());
        const auto xAt = [&](double at) { return std::lerp(from.x(), to.x(), (at - from.y()) / (to.y() - from.y())); };
        const auto [left, right] = std::minmax({xAt(y), xAt(bottom)});
        float *row = changes.row(int(y));
        for (int column = int(left); column <= int(right); ++column) {
            const double enters = std::max(left, double(column));
            const double leaves = std::min(right, column + 1.0);
            const double height = direction * (bottom - y) * (left < right ? (leaves - enters) / (right - left) : 1);
            const double middle = (enters + leaves) / 2 - column;
            row[column] += float(height * (1 - middle));
            row[column + 1] += float(height * middle);
        }
    }
}

/// The exact area of each cell that the polygon covers, by the non-zero rule. The polygon lies inside the plane.
void rasterize(Plane<float> &coverage, const QPolygonF &polygon)
{
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        traceEdge(coverage, polygon[i], polygon[(i + 1) % polygon.size()]);
    }
    for (int y = 0; y < coverage.height(); ++y) {
        float *row = coverage.row(y);
        float winding = 0;
        for (int x = 0; x < coverage.width(); ++x) {
            winding += row[x];
            row[x] = std::min(std::abs(winding), 1.0F);
        }
    }
}

/// Adds `coarse` to a plane of twice its resolution, interpolating linearly.
void addEnlarged(Plane<Bgra> &fine, const Plane<Bgra> &coarse)
{
    const int lastColumn = coarse.width() - 1;
    for (int y = 0; y < fine.height(); ++y) {
        const Bgra *near = coarse.row(y / 2);
        const Bgra *far = coarse.row(std::clamp(y / 2 + (y % 2 == 0 ? -1 : 1), 0, coarse.height() - 1));
        const auto column = [&](int x) { return near[x] * 0.75F + far[x] * 0.25F; };
        Bgra *target = fine.row(y);
        Bgra previous = column(0);
        Bgra current = previous;
        for (int x = 0; x <= lastColumn; ++x) {
            const Bgra next = column(std::min(x + 1, lastColumn));
            target[2 * x] += current * 0.75F + previous * 0.25F;
            target[2 * x + 1] += current * 0.75F + next * 0.25F;
            previous = std::exchange(current, next);
        }
    }
}

} // namespace

double SpherePainter::baseRadius(QSizeF frame, float level)
{
    return std::min(frame.width(), frame.height()) * 0.45 * std::min(0.85 + 0.3 * excessOf(level), 1.1);
}

QList<SpherePainter::Fill> SpherePainter::fills(QSizeF frame, float level, double time)
{
    QList<Fill> all;
    for (const Blob &blob : blobs) {
        const QPolygonF outline = outlineOf(blob, frame, level, time);
        const auto color = [&](float opacity) {
            return QColor::fromHsvF(blob.hue, blob.saturation, blob.brightness, opacity);
        };
        all.append({outline, color(blob.opacity), blob.blurRadius});
        all.append({outline, color(0.49F * blob.opacity), 0.4 * blob.blurRadius});
    }
    return all;
}

QImage SpherePainter::paint(QSize frame, float level, double time)
{
    const auto padded = [](int length) { return (length + 3 * margin - 1) / margin * margin; };
    for (size_t i = 0; i < m_grids.size(); ++i) {
        m_grids[i].reset({padded(frame.width()) >> i, padded(frame.height()) >> i});
    }
    for (const Fill &fill : fills(frame, level, time)) {
        add(fill);
    }
    for (size_t i = m_grids.size() - 1; i > 0; --i) {
        addEnlarged(m_grids[i - 1], m_grids[i]);
    }
    return toImage(m_grids[0], QRect(QPoint(margin, margin), frame));
}

void SpherePainter::add(const Fill &fill)
{
    const int index = std::clamp(int(std::log2(fill.blurRadius / 1.15)), 0, int(m_grids.size()) - 1);
    Plane<Bgra> &grid = m_grids[index];
    const double cell = 1 << index;
    // Sampling on the grid and enlarging it again blur a little by themselves.
    const double sigma = std::sqrt(fill.blurRadius * fill.blurRadius - (cell * cell - 1) / 3) / cell;

    const QPolygonF outline = QTransform().scale(1 / cell, 1 / cell).translate(margin, margin).map(fill.outline);
    const int reach = Plane<float>::reachOf(sigma);
    const QRect box = outline.boundingRect().toAlignedRect().adjusted(-reach, -reach, reach, reach);
    m_coverage.reset(box.size());
    rasterize(m_coverage, outline.translated(-box.topLeft()));
    m_coverage.blur(sigma);

    const Bgra color = premultiplied(fill.color);
    const QRect shown = box & QRect(QPoint(), grid.size());
    for (int y = shown.top(); y <= shown.bottom(); ++y) {
        const float *coverage = m_coverage.row(y - box.y()) + (shown.x() - box.x());
        Bgra *target = grid.row(y) + shown.x();
        for (int x = 0; x < shown.width(); ++x) {
            target[x] += color * coverage[x];
        }
    }
}
