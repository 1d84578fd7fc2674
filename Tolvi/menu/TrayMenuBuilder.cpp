#include "Tolvi/menu/TrayMenuBuilder.h"

#include "TolviCore/text/TextCharacters.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFont>
#include <QMenu>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace tolvi {

namespace {

// The application's style for a menu, with rows made lower on request and scrolling in place of
// columns.
class OneColumnMenuStyle final : public QProxyStyle {
public:
    void setCompact(bool compact) { m_compact = compact; }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Menu_Scrollable)
            return true;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override
    {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !m_compact || !item)
            return size;
        // The text's own height and a little air; a separator keeps its line.
        const int lowest = item->menuItemType == QStyleOptionMenuItem::Separator ? 5 : item->fontMetrics.height() + 4;
        size.setHeight(std::min(size.height(), lowest));
        return size;
    }

private:
    bool m_compact = false;
};

// Makes the menu measure its rows again.
void remeasure(QMenu& menu)
{
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(&menu, &change);
}

} // namespace

void keepInOneColumn(QMenu& menu)
{
    auto* style = new OneColumnMenuStyle();
    style->setParent(&menu);
    menu.setStyle(style);
    // The menu opens at the pointer, and is measured after this.
    QObject::connect(&menu, &QMenu::aboutToShow, style, [&menu, style] {
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = menu.screen();
        if (!screen)
            return;
        style->setCompact(false);
        remeasure(menu);
        const bool fits = menu.sizeHint().height() <= screen->availableGeometry().height();
        style->setCompact(!fits);
        remeasure(menu);
    });
}

QString menuTitleText(const QString& title)
{
    QString text = title;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // A tab would split the title into a shortcut column; line breaks would break the row;
    // bidirectional controls would reorder what the row shows against what it pastes.
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (const char16_t mark = TextCharacters::bidiControlMark(c.unicode()))
            c = QChar(mark);
    }
    return text;
}

void fillTrayMenu(QMenu& menu, const QList<MenuBarEntry>& entries,
                  const std::function<void(const MenuBarEntry&)>& activate)
{
    for (const MenuBarEntry& entry : entries) {
        switch (entry.kind) {
        case MenuBarEntry::Kind::Separator:
            menu.addSeparator();
            break;
        case MenuBarEntry::Kind::Section: {
            // A section title is an inert row of its own: most styles, and menus that trays show
            // for us over D-Bus, draw a Qt menu section as a bare separator and drop its title.
            QAction* action = menu.addAction(menuTitleText(entry.title));
            action->setEnabled(false);
            QFont font = action->font();
            font.setBold(true);
            action->setFont(font);
            break;
        }
        case MenuBarEntry::Kind::Text: {
            // Status texts are inert rows; menus draw them in the muted (disabled) colour.
            QAction* action = menu.addAction(menuTitleText(entry.title));
            action->setEnabled(false);
            break;
        }
        case MenuBarEntry::Kind::Submenu: {
            QMenu* submenu = menu.addMenu(menuTitleText(entry.title));
            fillTrayMenu(*submenu, entry.children, activate);
            break;
        }
        case MenuBarEntry::Kind::Button: {
            QAction* action = menu.addAction(menuTitleText(entry.title));
            action->setEnabled(entry.enabled);
            QObject::connect(action, &QAction::triggered, &menu, [activate, entry] { activate(entry); });
            break;
        }
        }
    }
}

} // namespace tolvi
