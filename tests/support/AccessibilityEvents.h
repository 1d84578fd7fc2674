#pragma once
// What the screen reader's stand-in on the accessibility bus heard (tests/support/with-accessibility-bus):
// one event per line of JSON in the file named by TOLVI_TEST_ACCESSIBILITY_EVENTS, read afresh at
// every look.
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <string>

namespace tolvi::test {

struct AccessibilityEvent {
    QString type;    // "object:state-changed:showing", "key", ...
    int detail1 = 0; // for a state: 1 set, 0 cleared; for a key: 1 pressed, 0 released
    QString role;    // the element's role as the bus names it: "notification", "push button", ...
    QString name;    // the element's name; a key's name for a key
    QStringList ancestors; // for a focus taken: the roles of the element's containers, nearest first
};

class AccessibilityEvents {
public:
    // Whether the test runs with the bus and its listener.
    bool available() const { return !m_path.isEmpty() && QFile::exists(m_path); }

    // Everything heard from now on is new.
    void mark() { m_mark = int(all().size()); }

    // What was heard since the last mark.
    QList<AccessibilityEvent> sinceMark() const { return all().mid(m_mark); }

    // The elements that took a state since the mark ("showing", "focused", "selected"), each as
    // "role: name", in order; only those of a role when one is named.
    QStringList took(const QString& state, const QString& role = {}) const
    {
        QStringList elements;
        for (const AccessibilityEvent& e : sinceMark()) {
            if (e.type == QLatin1String("object:state-changed:") + state && e.detail1 == 1 && (role.isEmpty() || e.role == role))
                elements.append(role.isEmpty() ? e.role + QLatin1String(": ") + e.name : e.name);
        }
        return elements;
    }
    QString lastTook(const QString& state = QStringLiteral("focused")) const { return took(state).value(took(state).size() - 1); }

    // The names of the notification elements shown since the mark: what a screen reader that
    // speaks a notification when it appears says.
    QStringList notificationsShown() const { return took(QStringLiteral("showing"), QStringLiteral("notification")); }

    // Where the focus went since the mark, for failure messages.
    std::string focusTrail() const { return "focus went to: " + took(QStringLiteral("focused")).join(" | ").toStdString(); }

    // Key presses the screen reader was handed since the mark.
    qsizetype keyPressesHeard() const
    {
        const QList<AccessibilityEvent> events = sinceMark();
        return std::count_if(events.begin(), events.end(), [](const auto& e) { return e.type == "key" && e.detail1 == 1; });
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
            if (!object.isEmpty())
                events.append({object.value("type").toString(), object.value("detail1").toInt(),
                               object.value("role").toString(), object.value("name").toString(),
                               object.value("ancestors").toVariant().toStringList()});
        }
        return events;
    }

    QString m_path = qEnvironmentVariable("TOLVI_TEST_ACCESSIBILITY_EVENTS");
    int m_mark = 0;
};

} // namespace tolvi::test
