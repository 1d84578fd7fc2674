#pragma once
// What the screen reader's stand-in on the accessibility bus heard (tests/support/with-accessibility-bus):
// one event per line of JSON in the file named by TOLVI_TEST_ACCESSIBILITY_EVENTS, read afresh at
// every look.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

namespace tolvi::test {

struct AccessibilityEvent {
    QString type;    // "object:state-changed:showing", "key", ...
    int detail1 = 0; // for a state: 1 set, 0 cleared; for a key: 1 pressed, 0 released
    QString role;    // the element's role as the bus names it: "notification", "push button", ...
    QString name;    // the element's name; a key's name for a key
};

class AccessibilityEvents {
public:
    AccessibilityEvents()
        : m_path(qEnvironmentVariable("TOLVI_TEST_ACCESSIBILITY_EVENTS"))
    {
    }

    // Whether the test runs with the bus and its listener.
    bool available() const { return !m_path.isEmpty() && QFile::exists(m_path); }

    // Everything heard from now on is new.
    void mark() { m_mark = int(all().size()); }

    // What was heard since the last mark.
    QList<AccessibilityEvent> sinceMark() const { return all().mid(m_mark); }

    QList<AccessibilityEvent> sinceMark(const std::function<bool(const AccessibilityEvent&)>& matching) const
    {
        QList<AccessibilityEvent> found;
        for (const AccessibilityEvent& event : sinceMark()) {
            if (matching(event))
                found.append(event);
        }
        return found;
    }

    // The names of the notification elements shown since the mark, in order: what a screen reader
    // that speaks a notification when it appears says.
    QStringList notificationsShown() const
    {
        QStringList names;
        for (const AccessibilityEvent& event : sinceMark(isNotificationShown))
            names.append(event.name);
        return names;
    }

    static bool isNotificationShown(const AccessibilityEvent& event)
    {
        return event.type == QLatin1String("object:state-changed:showing") && event.detail1 == 1
            && event.role == QLatin1String("notification");
    }

    // Key presses the screen reader was handed since the mark.
    int keyPressesHeard() const
    {
        return int(sinceMark([](const AccessibilityEvent& e) { return e.type == QLatin1String("key") && e.detail1 == 1; })
                       .size());
    }

private:
    QList<AccessibilityEvent> all() const
    {
        QList<AccessibilityEvent> events;
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return events;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            events.append({object.value("type").toString(), object.value("detail1").toInt(),
                           object.value("role").toString(), object.value("name").toString()});
        }
        return events;
    }

    QString m_path;
    int m_mark = 0;
};

} // namespace tolvi::test
