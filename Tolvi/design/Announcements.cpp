#include "Tolvi/design/Announcements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGuiApplication>

namespace tolvi {

namespace {

// The announcing element is a notification to assistive technologies, not a
// control: give it that role.
class AnnouncementAccessible : public QAccessibleWidget {
public:
    explicit AnnouncementAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    {
    }
};

QAccessibleInterface* announcementFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tolvi::TolviAccessibilityAnnouncement") && object && object->isWidgetType())
        return new AnnouncementAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

bool isEmpty(const std::optional<QString>& message) { return !message || message->isEmpty(); }

} // namespace

TolviAnnouncementSource::TolviAnnouncementSource(std::optional<QString> initialMessage, AnnouncementChannel& channel)
    : m_previousMessage(std::move(initialMessage))
    , m_channel(channel)
{
}

bool TolviAnnouncementSource::update(const std::optional<QString>& message)
{
    if (message == m_previousMessage)
        return false;
    m_previousMessage = message;
    if (isEmpty(message))
        return false;
    if (!m_channel.mayAnnounce())
        return false;
    m_channel.announce(*message);
    return true;
}

WidgetAnnouncementChannel::WidgetAnnouncementChannel(QWidget* anchor, std::function<bool()> screenReaderActive)
    : m_anchor(anchor)
    , m_screenReaderActive(std::move(screenReaderActive))
{
}

bool WidgetAnnouncementChannel::mayAnnounce() const
{
    if (!m_anchor)
        return false;
    QWidget* window = m_anchor->window();
    if (!window || !window->isVisible() || window->isMinimized() || !window->isActiveWindow())
        return false;
    // The host not hidden itself, and no hidden ancestor up to the window; the element is out of
    // sight between its messages.
    const QWidget* host = m_anchor->isWindow() ? m_anchor : m_anchor->parentWidget();
    if (!host->isVisibleTo(window) || host->isHidden())
        return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    return m_screenReaderActive && m_screenReaderActive();
}

void WidgetAnnouncementChannel::announce(const QString& message)
{
    m_anchor->setAccessibleName(message);
    if (m_anchor->isWindow())
        return;
    // Appearing is what is heard; out of sight again at once, it never shows (and is never
    // spoken again) with its window.
    m_anchor->hide();
    m_anchor->show();
    m_anchor->hide();
}

bool WidgetAnnouncementChannel::defaultScreenReaderActive() { return QAccessible::isActive(); }

TolviAccessibilityAnnouncement::TolviAccessibilityAnnouncement(QWidget* host, const std::optional<QString>& initialMessage)
    : QWidget(host)
    , m_channel(std::make_unique<WidgetAnnouncementChannel>(this))
    , m_forwarding(*this)
    , m_source(initialMessage, m_forwarding)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Out of sight until it has something to say: shown with its window, an element without a
    // message would be read out as a bare notification.
    hide();
}

void TolviAccessibilityAnnouncement::setMessage(const std::optional<QString>& message) { m_source.update(message); }

void TolviAccessibilityAnnouncement::setChannel(std::unique_ptr<AnnouncementChannel> channel)
{
    if (channel)
        m_channel = std::move(channel);
}

void TolviAccessibilityAnnouncement::ForwardingChannel::announce(const QString& message)
{
    m_owner.m_channel->announce(message);
    emit m_owner.announced(message);
}

} // namespace tolvi
