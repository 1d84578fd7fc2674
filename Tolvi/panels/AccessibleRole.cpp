#include "Tolvi/panels/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace tolvi {

namespace {

constexpr const char* roleProperty = "tolviAccessibleRole";
constexpr const char* partsHiddenProperty = "tolviAccessiblePartsHidden";

class RoleAccessible final : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role, bool partsHidden)
        : QAccessibleWidget(widget, role)
        , m_partsHidden(partsHidden)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto* label = qobject_cast<const QLabel*>(widget())) {
                text = label->text();
                if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)) {
                    QTextDocument document;
                    document.setHtml(text);
                    text = document.toPlainText();
                }
            }
        }
        return text;
    }

    int childCount() const override { return m_partsHidden ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return m_partsHidden ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return m_partsHidden ? -1 : QAccessibleWidget::indexOfChild(child);
    }

private:
    bool m_partsHidden;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()),
                              object->property(partsHiddenProperty).toBool());
}

} // namespace

void AccessibleRole::set(QWidget* widget, QAccessible::Role role, bool partsHidden)
{
    static const bool installed = [] {
        QAccessible::installFactory(roleFactory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, int(role));
    widget->setProperty(partsHiddenProperty, partsHidden);
    // An element made for the widget before (a label announces its text as it is set) has Qt's
    // role: let it go, so the next look makes one of this role.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace tolvi
