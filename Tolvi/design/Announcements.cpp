#include "Tolvi/design/Announcements.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QTimer>

namespace tolvi {

namespace {

// A message's element is a notification to assistive technologies, not a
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
    if (className == QLatin1String("tolvi::TolviSpokenMessage") && object && object->isWidgetType())
        return new AnnouncementAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

bool isEmpty(const std::optional<QString>& message) { return !message || message->isEmpty(); }

void installRole()
{
    static const bool installed = [] {
        QAccessible::installFactory(announcementFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// A window of the program is the one in front, on screen.
bool programInFront()
{
    const QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() && !active->isMinimized() &&
           QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The message of each background topic said last, by whichever window.
QHash<QString, QString>& saidLast()
{
    static QHash<QString, QString> messages;
    return messages;
}

} // namespace

TolviSpokenMessage::TolviSpokenMessage(const QString& message, QWidget* host)
    : QWidget(host)
{
    installRole();
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    setAccessibleName(message);
    QTimer::singleShot(lifetimeMs, this, &QObject::deleteLater);
}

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

bool TolviAnnouncementSource::announce(const QString& message)
{
    m_previousMessage = message;
    if (message.isEmpty() || !m_channel.mayAnnounce())
        return false;
    m_channel.announce(message);
    return true;
}

WidgetAnnouncementChannel::WidgetAnnouncementChannel(QWidget* anchor, std::function<bool()> screenReaderActive)
    : m_anchor(anchor)
    , m_screenReaderActive(std::move(screenReaderActive))
{
}

bool WidgetAnnouncementChannel::mayAnnounce() const
{
    return mayAnnounceInWindow() || mayAnnounceInBackground();
}

bool WidgetAnnouncementChannel::mayAnnounceInWindow() const
{
    if (!m_anchor || m_anchor->isWindow())
        return false;
    QWidget* window = m_anchor->window();
    if (!window || !window->isVisible() || window->isMinimized() || !window->isActiveWindow())
        return false;
    // The host shown, and no hidden ancestor up to the window; the element itself stays out of
    // sight.
    const QWidget* host = m_anchor->parentWidget();
    if (!host->isVisibleTo(window) || host->isHidden())
        return false;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    return m_screenReaderActive && m_screenReaderActive();
}

bool WidgetAnnouncementChannel::mayAnnounceInBackground() const
{
    if (!m_anchor || m_anchor->isWindow() || m_backgroundTopic.isEmpty() || programInFront())
        return false;
    return m_screenReaderActive && m_screenReaderActive();
}

void WidgetAnnouncementChannel::announce(const QString& message)
{
    if (!m_anchor || m_anchor->isWindow())
        return;
    QWidget* host = m_anchor->parentWidget();
    if (mayAnnounceInWindow()) {
        // Appearing is what is heard; out of sight again at once, it never shows with its window.
        auto* element = new TolviSpokenMessage(message, host);
        element->show();
        element->hide();
    } else if (saidLast().value(m_backgroundTopic) != message) {
        // No window of ours is in front to show it in: the screen reader alone is told that it
        // appears (in the window it would appear in, on screen or not).
        auto* element = new TolviSpokenMessage(message, host);
        QAccessibleEvent shown(element, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
    if (!m_backgroundTopic.isEmpty())
        saidLast().insert(m_backgroundTopic, message);
}

bool WidgetAnnouncementChannel::defaultScreenReaderActive() { return QAccessible::isActive(); }

TolviAccessibilityAnnouncement::TolviAccessibilityAnnouncement(QWidget* host, const std::optional<QString>& initialMessage)
    : QWidget(host)
    , m_channel(std::make_unique<WidgetAnnouncementChannel>(this))
    , m_forwarding(*this)
    , m_source(initialMessage, m_forwarding)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Never on screen: its messages appear as elements of their own.
    hide();
}

void TolviAccessibilityAnnouncement::setMessage(const std::optional<QString>& message) { m_source.update(message); }

void TolviAccessibilityAnnouncement::announce(const QString& message) { m_source.announce(message); }

void TolviAccessibilityAnnouncement::setBackgroundTopic(const QString& topic)
{
    if (auto* widgetChannel = dynamic_cast<WidgetAnnouncementChannel*>(m_channel.get()))
        widgetChannel->setBackgroundTopic(topic);
}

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
