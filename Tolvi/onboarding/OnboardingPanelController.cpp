#include "Tolvi/onboarding/OnboardingPanelController.h"

#include "Tolvi/panels/AccessibleRole.h"

#include "Tolvi/design/TolviTheme.h"
#include "Tolvi/design/WindowShape.h"
#include "Tolvi/panels/PanelPlacement.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace tolvi {

OnboardingPanelHost::OnboardingPanelHost(QObject* parent)
    : QObject(parent)
{
    QPointer<OnboardingPanelHost> self(this);
    hideWhenDeactivated(
        this, [self] { return self && self->isPanelVisible(); },
        [self] {
            if (self)
                self->hidePanel();
        });
}

OnboardingPanelHost::~OnboardingPanelHost()
{
    delete m_panel;
}

bool OnboardingPanelHost::isDefaultActionKey(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

bool OnboardingPanelHost::isPanelVisible() const
{
    return m_panel && m_panel->isVisible();
}

void OnboardingPanelHost::hidePanel()
{
    if (m_panel && m_panel->isVisible())
        m_panel->hide();
}

EscapeClosingPanel* OnboardingPanelHost::makePanel(const QString& title, const QSize& size, qreal cornerRadius,
                                                   TolviTheme* theme, ScreenSet* screens, std::function<void()> escape)
{
    auto* panel = new EscapeClosingPanel();
    AccessibleRole::set(panel, QAccessible::Dialog);
    panel->setWindowTitle(title);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFixedSize(size);
    m_size = size;
    if (theme)
        tolviConsoleAppearance(panel, theme);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    // On a screen too small for the panel, what does not fit scrolls.
    m_contentArea = new FittingScrollArea(panel);
    layout->addWidget(m_contentArea);
    WindowCornerClip::install(panel, cornerRadius);
    m_screenKeeper = new ScreenKeeper(panel, screens ? *screens : ScreenSet::system(),
                                      [this](const ScreenArea& screen) { place(screen); }, panel);
    QPointer<OnboardingPanelHost> self(this);
    if (!escape) {
        escape = [self] {
            if (self)
                self->hidePanel();
        };
    }
    panel->setEscapeHandler(std::move(escape));
    return panel;
}

QWidget* OnboardingPanelHost::setView(QWidget* view)
{
    QWidget* old = m_contentArea->takeWidget();
    m_contentArea->setContent(view);
    return old;
}

void OnboardingPanelHost::place(const ScreenArea& screen)
{
    panelplacement::placeCentred(m_panel, m_size, screen);
}

void OnboardingPanelHost::bringToFront(QWidget* focus)
{
    m_screenKeeper->placeOnWorkScreen();
    m_panel->makeKeyAndOrderFront();
    if (focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

} // namespace tolvi
