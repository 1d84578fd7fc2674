#include "Tolvi/inspector/SelectablePlainTextAccessible.h"

#include "Tolvi/inspector/SelectablePlainText.h"

#include <QAccessibleWidget>
#include <QTextBoundaryFinder>

namespace tolvi {

namespace {

class TextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit TextAccessible(SelectablePlainText* view)
        : QAccessibleWidget(view, QAccessible::StaticText)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        state.selectableText = true;
        state.multiLine = true;
        return state;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        if (index == 0 && selectionCount() == 1) {
            *start = view()->selectionStart();
            *end = view()->selectionEnd();
        }
    }
    int selectionCount() const override { return view()->selectionStart() < view()->selectionEnd() ? 1 : 0; }
    void addSelection(int start, int end) override { view()->select(start, end); }
    void removeSelection(int) override { view()->clearSelection(); }
    void setSelection(int, int start, int end) override { view()->select(start, end); }
    int cursorPosition() const override { return view()->selectionEnd(); }
    void setCursorPosition(int position) override { view()->select(position, position); }
    QString text(int start, int end) const override
    {
        const QString& all = view()->text();
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(view()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint& point) const override
    {
        return view()->positionAt(QPointF(view()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        const QString& all = view()->text();
        offset = std::clamp(offset, 0, int(all.size()));
        if (type == QAccessible::NoBoundary) {
            *start = 0;
            *end = int(all.size());
        } else if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
            *start = offset > 0 ? int(all.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1 : 0;
            const qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), offset);
            *end = lineEnd < 0 ? int(all.size()) : int(lineEnd) + 1;
        } else {
            QTextBoundaryFinder finder(finderType(type), all);
            finder.setPosition(offset);
            *start = finder.isAtBoundary() ? offset : int(std::max<qsizetype>(finder.toPreviousBoundary(), 0));
            finder.setPosition(offset);
            const qsizetype next = finder.toNextBoundary();
            *end = next < 0 ? int(all.size()) : int(next);
        }
        return all.mid(*start, *end - *start);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        int atStart = 0;
        int atEnd = 0;
        textAtOffset(offset, type, &atStart, &atEnd);
        if (atStart <= 0) {
            *start = *end = 0;
            return {};
        }
        return textAtOffset(atStart - 1, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        int atStart = 0;
        int atEnd = 0;
        textAtOffset(offset, type, &atStart, &atEnd);
        if (atEnd >= characterCount()) {
            *start = *end = characterCount();
            return {};
        }
        return textAtOffset(atEnd, type, start, end);
    }

private:
    SelectablePlainText* view() const { return static_cast<SelectablePlainText*>(widget()); }

    static QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType type)
    {
        switch (type) {
        case QAccessible::WordBoundary: return QTextBoundaryFinder::Word;
        case QAccessible::SentenceBoundary: return QTextBoundaryFinder::Sentence;
        default: return QTextBoundaryFinder::Grapheme;
        }
    }
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("tolvi::SelectablePlainText") && object && object->isWidgetType())
        return new TextAccessible(static_cast<SelectablePlainText*>(object));
    return nullptr;
}

} // namespace

void SelectablePlainTextAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tolvi
