#include "ui/common/VyrRenderer.h"

#include "ui/common/Ticker.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QQuickWindow>

namespace {

/// Just under 30 frames a second.
constexpr int frameInterval = 34;

/// How far an ease-out animation of `milliseconds` has come.
double easedOut(const QElapsedTimer &since, double milliseconds)
{
    static const QEasingCurve curve(QEasingCurve::OutQuad);
    return since.isValid() ? curve.valueForProgress(double(since.elapsed()) / milliseconds) : 0;
}

} // namespace

VyrRenderer::VyrRenderer(QQuickItem *parent)
    : ImageItem(parent)
{
    auto *frames = new Ticker(this);
    frames->setInterval(frameInterval);
    connect(frames, &Ticker::triggered, this, &VyrRenderer::advance);
    // A window that is hidden and shown again, as the popover is, shows its sphere growing anew.
    connect(this, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window) {
            connect(window, &QWindow::visibleChanged, this, [this](bool isVisible) {
                if (!isVisible) {
                    m_sinceAppearing.invalidate();
                }
            });
        }
    });
}

void VyrRenderer::setAudioLevels(const QList<qreal> &levels)
{
    if (levels == m_audioLevels) {
        return;
    }
    m_audioLevels = levels;
    const float target = calculateSmoothedLevel(levels);
    m_startLevel = m_sinceAppearing.isValid() ? smoothLevel() : target;
    m_targetLevel = target;
    m_sinceTarget.start();
    Q_EMIT audioLevelsChanged();
}

float VyrRenderer::calculateSmoothedLevel(const QList<qreal> &levels)
{
    if (levels.isEmpty()) {
        return 0.15F;
    }
    float sum = 0;
    float totalWeight = 0;
    float weight = 1;
    for (const qreal level : levels.last(std::min<qsizetype>(levels.size(), 6))) {
        sum += float(level) * weight;
        totalWeight += weight;
        weight *= 2;
    }
    const float mean = sum / totalWeight;
    return mean < 1 ? std::max(mean, 0.1F) : 1;
}

double VyrRenderer::now()
{
    constexpr double startOf2001 = 978'307'200;
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000 - startOf2001;
}

void VyrRenderer::advance()
{
    if (!m_sinceAppearing.isValid()) {
        m_sinceAppearing.start();
    }
    const bool isScrolledAway = !mapRectToScene(boundingRect()).intersects(QRectF(QPointF(), window()->size()));
    if (!isScrolledAway) {
        update();
    }
}

float VyrRenderer::smoothLevel() const
{
    return std::lerp(m_startLevel, m_targetLevel, float(easedOut(m_sinceTarget, 80)));
}

ImageItem::Picture VyrRenderer::draw()
{
    QRectF area(QPointF(), size() * easedOut(m_sinceAppearing, 800));
    area.moveCenter(boundingRect().center());
    const QImage image = m_painter.paint(size().toSize(), smoothLevel(), now());
    // On a denser screen the blur still hides all that a pixel per point leaves out, so each point is shown as a block
    // of whole pixels: filtering it to twice the size would cost the software scene graph more than drawing it.
    const double scale = mapRectToScene(area).width() * pixelRatio() / image.width();
    const bool isWholeMultiple = scale >= 2 && std::abs(scale - std::round(scale)) < 1e-6;
    return {image, area, !isWholeMultiple};
}
