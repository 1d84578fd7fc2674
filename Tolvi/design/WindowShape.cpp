#include "Tolvi/design/WindowShape.h"

#include "Tolvi/design/Surfaces.h"
#include "Tolvi/design/ThemedWidgets.h"
#include "Tolvi/design/TolviTheme.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

namespace tolvi {

WindowCornerClip::WindowCornerClip(QWidget* window, qreal cornerRadius)
    : QWidget(window)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    raise();
}

WindowCornerClip* WindowCornerClip::install(QWidget* window, qreal cornerRadius)
{
    if (auto* existing = window->findChild<WindowCornerClip*>(QString(), Qt::FindDirectChildrenOnly)) {
        existing->m_cornerRadius = cornerRadius;
        existing->update();
        return existing;
    }
    auto* clip = new WindowCornerClip(window, cornerRadius);
    clip->show();
    return clip;
}

bool WindowCornerClip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(parentWidget()->rect());
            break;
        case QEvent::ChildAdded:
            // Whatever the window gets later lies under this layer.
            if (static_cast<QChildEvent*>(event)->child() != this)
                raise();
            break;
        case QEvent::Show:
            raise();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WindowCornerClip::paintEvent(QPaintEvent* event)
{
    const DesignContext context = DesignContext::of(this);
    if (!context.translucencyAvailable || m_cornerRadius <= 0)
        return;
    // The corners reach a little beyond the window's edges: at a fractional scale the window's
    // last row and column of device pixels lie partly outside it, and are still drawn.
    constexpr qreal beyond = 2;
    const QRectF window(rect());
    const qreal side = m_cornerRadius + beyond;
    const QRectF squares[] = {
        {window.left() - beyond, window.top() - beyond, side, side},
        {window.right() - m_cornerRadius, window.top() - beyond, side, side},
        {window.left() - beyond, window.bottom() - m_cornerRadius, side, side},
        {window.right() - m_cornerRadius, window.bottom() - m_cornerRadius, side, side},
    };
    QPainterPath corners;
    QRegion cornerRegion;
    for (const QRectF& square : squares) {
        corners.addRect(square);
        cornerRegion += square.toAlignedRect();
    }
    // Only a repaint that reaches a corner has anything to take away.
    if (!event->region().intersects(cornerRegion))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.fillPath(corners.subtracted(roundedShape(window, m_cornerRadius)), Qt::black);
}

namespace {

// Styles an area's scroll bars again whenever the area's palette (the theme) changes.
class SlimScrollBars final : public QObject {
public:
    SlimScrollBars(QAbstractScrollArea* area, QString verticalMargin, QString horizontalMargin)
        : QObject(area)
        , m_area(area)
        , m_verticalMargin(std::move(verticalMargin))
        , m_horizontalMargin(std::move(horizontalMargin))
    {
        area->installEventFilter(this);
        style();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_area && event->type() == QEvent::PaletteChange)
            style();
        return false;
    }

private:
    void style()
    {
        const DesignContext context = DesignContext::of(m_area);
        m_area->verticalScrollBar()->setStyleSheet(slimScrollBarStyleSheet(context, m_verticalMargin));
        m_area->horizontalScrollBar()->setStyleSheet(slimScrollBarStyleSheet(context, m_horizontalMargin));
    }

    QAbstractScrollArea* m_area;
    QString m_verticalMargin;
    QString m_horizontalMargin;
};

} // namespace

void keepSlimScrollBars(QAbstractScrollArea* area, const QString& verticalMargin, const QString& horizontalMargin)
{
    new SlimScrollBars(area, verticalMargin, horizontalMargin);
}

FittingScrollArea::FittingScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content's size is this area's to set (fitContent): QScrollArea's own sizing takes a
    // layout's preferred height for its least.
    setWidgetResizable(false);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Where the two bars meet, the window shows through.
    setCornerWidget(new QWidget(this));
    keepSlimScrollBars(this, QStringLiteral("24px 2px 24px 0"), QStringLiteral("0 24px 2px 24px"));
}

void FittingScrollArea::setContent(QWidget* content)
{
    setWidget(content);
    content->setAutoFillBackground(false);
    fitContent();
}

void FittingScrollArea::resizeEvent(QResizeEvent* event)
{
    fitContent();
    QScrollArea::resizeEvent(event);
}

bool FittingScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitContent();
    return QScrollArea::eventFilter(watched, event);
}

void FittingScrollArea::fitContent()
{
    QWidget* content = widget();
    if (!content)
        return;
    QSize least = content->minimumSizeHint().expandedTo(content->minimumSize());
    const QSize room = size();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    const bool down = least.height() > room.height();
    // Content too low scrolls up and down. If the bar that takes leaves it less than its
    // least width by no more than the bar, it gives up that much (its margins take it) rather
    // than scroll sideways too.
    if (down && least.width() > room.width() - barWidth && least.width() <= room.width())
        least.setWidth(room.width() - barWidth);
    const bool across = least.width() > room.width() - (down ? barWidth : 0);
    const bool downAfterAll = down || least.height() > room.height() - (across ? barHeight : 0);
    const QSize visible(room.width() - (downAfterAll ? barWidth : 0), room.height() - (across ? barHeight : 0));
    content->resize(visible.expandedTo(least).boundedTo(content->maximumSize()));
}

} // namespace tolvi
