#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvi {

// Where a status announcement goes: whether it may be spoken now, and how.
class AnnouncementChannel {
public:
    virtual ~AnnouncementChannel() = default;
    // All the conditions for speaking hold at this moment.
    virtual bool mayAnnounce() const = 0;
    virtual void announce(const QString& message) = 0;
};

// Remembers the last status message it saw and announces a message only when it
// changes. A message present at creation is never announced; a message that
// arrives while it may not be spoken is remembered all the same, so it is not
// spoken later unless it changes again. An empty message clears the memory.
// A message that reports something that just happened (a refusal) is given with
// announce() instead, and spoken every time it is given.
class TolviAnnouncementSource {
public:
    TolviAnnouncementSource(std::optional<QString> initialMessage, AnnouncementChannel& channel);

    // Returns whether the message was announced.
    bool update(const std::optional<QString>& message);
    // Speaks the message even when it is the one remembered, and remembers it. Returns whether
    // it was announced.
    bool announce(const QString& message);
    const std::optional<QString>& previousMessage() const { return m_previousMessage; }

private:
    std::optional<QString> m_previousMessage;
    AnnouncementChannel& m_channel;
};

// One message said: an element with the notification role, named after the message for its
// whole life. A screen reader speaks such an element when it appears, and asks for its name
// only when it gets to the event, which may be seconds later: an element that took the next
// message as its name by then would be read as that one twice. So each message gets an element
// of its own, which goes once no screen reader can still be asking for it.
class TolviSpokenMessage : public QWidget {
    Q_OBJECT
public:
    // How long a message's element stays after it was said.
    static constexpr int lifetimeMs = 60'000;

    TolviSpokenMessage(const QString& message, QWidget* host);
};

// The channel of an announcing element: it may speak while the element's host
// (its parent) is shown in the active window of the active application and a
// screen reader listens. Qt has no announcement event, and a screen reader
// speaks a name change only of what has its focus; it does speak an element
// with the notification role when that appears. So each message appears for a
// moment in the host as an element of its own (TolviSpokenMessage).
//
// A channel given a background topic also speaks while no window of the program
// is in front (the paste queue's progress once its window has closed to let the
// paste through): its message is then said by an element of no window, shown
// to the screen reader only. Several windows may show the same topic; a message
// of a topic said last by any of them is not said again from the background.
class WidgetAnnouncementChannel : public AnnouncementChannel {
public:
    explicit WidgetAnnouncementChannel(QWidget* anchor,
                                       std::function<bool()> screenReaderActive = defaultScreenReaderActive);

    void setBackgroundTopic(const QString& topic) { m_backgroundTopic = topic; }

    bool mayAnnounce() const override;
    void announce(const QString& message) override;

    static bool defaultScreenReaderActive();

private:
    bool mayAnnounceInWindow() const;
    bool mayAnnounceInBackground() const;

    QWidget* m_anchor;
    std::function<bool()> m_screenReaderActive;
    QString m_backgroundTopic;
};

// The announcing element placed in a view: give it the status message on every
// change of that view's state; it speaks only the changes. It stays out of sight
// itself: each message is said by an element of its own in the same host.
class TolviAccessibilityAnnouncement : public QWidget {
    Q_OBJECT
public:
    explicit TolviAccessibilityAnnouncement(QWidget* host, const std::optional<QString>& initialMessage = std::nullopt);

    void setMessage(const std::optional<QString>& message);
    // Says a message that reports something that just happened, also when it is the one said
    // last (the same refusal a second time).
    void announce(const QString& message);
    const std::optional<QString>& previousMessage() const { return m_source.previousMessage(); }
    // Speaks also while no window of the program is in front, once per message of the topic
    // whichever window gives it.
    void setBackgroundTopic(const QString& topic);

    // The channel used, replaceable for tests; the object takes ownership.
    void setChannel(std::unique_ptr<AnnouncementChannel> channel);

signals:
    void announced(const QString& message);

private:
    class ForwardingChannel : public AnnouncementChannel {
    public:
        explicit ForwardingChannel(TolviAccessibilityAnnouncement& owner) : m_owner(owner) {}
        bool mayAnnounce() const override { return m_owner.m_channel->mayAnnounce(); }
        void announce(const QString& message) override;

    private:
        TolviAccessibilityAnnouncement& m_owner;
    };

    std::unique_ptr<AnnouncementChannel> m_channel;
    ForwardingChannel m_forwarding;
    TolviAnnouncementSource m_source;
};

// Places an announcing element in host, remembering the host's current message.
inline TolviAccessibilityAnnouncement* tolviAccessibilityAnnouncement(QWidget* host,
                                                                      const std::optional<QString>& currentMessage = std::nullopt)
{
    return new TolviAccessibilityAnnouncement(host, currentMessage);
}

} // namespace tolvi
