#include "Tolvi/panels/EscapeClosingPanel.h"

#include "Tolvi/panels/AccessibleRole.h"
#include "Tolvi/panels/PanelFocusKeeper.h"
#include "Tolvi/panels/PanelKeyRouter.h"
#include "Tolvi/panels/PanelStartupActivation.h"
#include "Tolvi/panels/PanelWindowHints.h"
#include "Tolvi/panels/ReadingOrderTabCycle.h"

#include <QApplication>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace tolvi {

namespace {
// A window manager settles a new mapping within a few tens of milliseconds.
constexpr int hintCheckInterval = 100;
constexpr int hintChecks = 15;
} // namespace

EscapeClosingPanel::EscapeClosingPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    PanelKeyRouter::ensureInstalled();
    PanelFocusKeeper::ensureInstalled();
    // A window of its own to a screen reader, not a filler.
    AccessibleRole::set(this, QAccessible::Window);
    m_hintCheck = new QTimer(this);
    m_hintCheck->setInterval(hintCheckInterval);
    connect(m_hintCheck, &QTimer::timeout, this, &EscapeClosingPanel::checkWindowHints);
}

EscapeClosingPanel::~EscapeClosingPanel() = default;

QList<EscapeClosingPanel*> EscapeClosingPanel::allPanels()
{
    QList<EscapeClosingPanel*> panels;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<EscapeClosingPanel*>(window))
            panels.append(panel);
    }
    return panels;
}

void EscapeClosingPanel::makeKeyAndOrderFront()
{
    show();
    raise();
    activateWindow();
    // Shown again right after it was closed, the window still has the keyboard as far as Qt's
    // window system layer knows (it waits a moment for the focus to come back before letting go),
    // while its widgets have let go of it: the focus coming back then changes nothing, and no
    // widget would get the keys. They take it back now.
    if (QGuiApplication::focusWindow() && QGuiApplication::focusWindow() == windowHandle()
        && QApplication::activeWindow() != this)
        QApplication::setActiveWindow(this);
}

bool EscapeClosingPanel::hasOpenModalDialog() const
{
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    return std::any_of(children.cbegin(), children.cend(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() != Qt::NonModal;
    });
}

void EscapeClosingPanel::cancelOperation()
{
    if (m_escapeHandler)
        m_escapeHandler();
}

void EscapeClosingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // Opened for a launch with an activation token: the window manager lets it take the focus.
    PanelStartupActivation::applyPending(this);
    // At most one of the program's panels is on screen: order the others out,
    // keeping them (and their contents) for reuse. A panel's own parents stay,
    // since hiding them would hide this one too.
    auto isMyParent = [this](const QWidget* other) {
        for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
            if (w == other)
                return true;
        }
        return false;
    };
    for (EscapeClosingPanel* other : allPanels()) {
        if (other != this && other->isVisible() && !isMyParent(other))
            other->hide();
    }
    // The window manager reads these when it maps the window, which follows this
    // event. Shown again right after it was hidden, the window may lose them to
    // the window manager's withdrawal of the old mapping: check for a while.
    if (PanelWindowHints::apply(this)) {
        m_hintChecksLeft = hintChecks;
        m_hintCheck->start();
    }
}

void EscapeClosingPanel::checkWindowHints()
{
    if (!isVisible() || --m_hintChecksLeft <= 0)
        m_hintCheck->stop();
    if (isVisible() && !PanelWindowHints::isSettled(this))
        PanelWindowHints::requestOnMappedWindow(this);
}

bool EscapeClosingPanel::focusNextPrevChild(bool next)
{
    QWidget* target = ReadingOrderTabCycle::following(this, QApplication::focusWidget(), next);
    if (!target)
        return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control reached inside a scrolled area is scrolled into sight, wherever the focus came from
    // (an area only does that itself for a step taken from inside it).
    for (QWidget* widget = target->parentWidget(); widget && widget != this; widget = widget->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(widget);
        if (area && area->widget() && area->widget()->isAncestorOf(target))
            area->ensureWidgetVisible(target);
    }
    return true;
}

bool EscapeClosingPanel::routeEscape()
{
    cancelOperation();
    return true;
}

namespace {
EscapeClosingPanel::ApplicationKeyHandler& sharedApplicationKeyHandler()
{
    static EscapeClosingPanel::ApplicationKeyHandler handler;
    return handler;
}
} // namespace

void EscapeClosingPanel::setApplicationKeyHandler(ApplicationKeyHandler handler)
{
    sharedApplicationKeyHandler() = std::move(handler);
}

const EscapeClosingPanel::ApplicationKeyHandler& EscapeClosingPanel::applicationKeyHandler()
{
    return sharedApplicationKeyHandler();
}

EscapeClosingPanel::KeyAction EscapeClosingPanel::keyAction(const QKeyEvent& event) const
{
    if (m_keyDownHandler) {
        if (KeyAction action = m_keyDownHandler(event))
            return action;
    }
    const ApplicationKeyHandler& application = applicationKeyHandler();
    return application ? application(event, PanelKeyboardRouting::focus(this)) : KeyAction();
}

void hideWhenDeactivated(QObject* owner, std::function<bool()> isVisible, std::function<void()> orderOut)
{
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, owner,
                     [owner, isVisible, orderOut](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive || !isVisible())
                             return;
                         QTimer::singleShot(150, owner, [isVisible, orderOut] {
                             if (isVisible() && QGuiApplication::applicationState() != Qt::ApplicationActive
                                 && !QApplication::activeWindow())
                                 orderOut();
                         });
                     });
}

} // namespace tolvi
