/*
 * Gives assistive tools a view of a TabControl. A factory hands out a StripAccessible for the
 * strip widget, whose children are the tabs at positions 0 to count-1 and then the two
 * scroll-arrow buttons. Tab interfaces are TabAccessible objects with no QObject behind them.
 * child() makes them on first request and registers them with QAccessible, keeping their ids per
 * index until the strip's interface is deleted. Each tab interface reads its text, place and state
 * live from the strip through a guarded pointer. announceCurrentTab reports a move of the current
 * tab by child index.
 */
#include "TabStripAccessible.h"

#include "TabControl.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QToolButton>

namespace {

// The arrows are found by these object names among the strip's direct children; their order here
// fixes their child positions, count and count+1.
const char *const ArrowNames[] = {"scrollLeft", "scrollRight"};
constexpr int ArrowCount = 2;

class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(TabControl *strip, int index)
        : m_strip(strip)
        , m_index(index)
    {
    }

    // Tabs come and go under a cached interface: one past the end is no tab any more.
    bool isValid() const override { return m_strip && m_index < m_strip->count(); }
    // No object stands behind a tab, so the strip's indexOfChild tells tabs apart by their type
    // rather than by object().
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_strip->window()->windowHandle(); }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_strip.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name && isValid() ? m_strip->shownText(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        const QRect tab = m_strip->tabRect(m_index);
        // tabRect is in widget coordinates; only its corner is mapped to the screen, and the size
        // carries over unchanged.
        return QRect(m_strip->mapToGlobal(tab.topLeft()), tab.size());
    }

    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        const bool current = m_strip->currentIndex() == m_index;
        state.selectable = true;
        state.selected = current;
        state.focusable = true;
        // The strip itself holds the keyboard focus, so the current tab counts as focused only
        // while the strip has it.
        state.focused = current && m_strip->hasFocus();
        // Scrolled out of the strip's row, or the strip itself hidden.
        const QRect tab = m_strip->tabRect(m_index);
        // A partly shown tab stays visible. For example, with a width of 300, a tab spanning 290
        // to 340 is visible, and one starting at 300 is not.
        if (!m_strip->isVisible() || tab.right() < 0 || tab.left() >= m_strip->width()) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        // The same path as a left click followed by Return: the tab becomes current and its
        // section is requested.
        if (name == pressAction() && isValid())
            m_strip->activateTab(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    const TabControl *strip() const { return m_strip; }
    int index() const { return m_index; }

private:
    QPointer<TabControl> m_strip;
    int m_index;
};

class StripAccessible : public QAccessibleWidget
{
public:
    explicit StripAccessible(TabControl *strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList)
    {
    }

    ~StripAccessible() override
    {
        // Frees every tab interface made for this strip through its registered id.
        for (const QAccessible::Id id : std::as_const(m_tabs))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return strip()->count() + ArrowCount; }

    QAccessibleInterface *child(int index) const override
    {
        const int tabs = strip()->count();
        if (index < 0 || index >= tabs + ArrowCount)
            return nullptr;
        if (index >= tabs)
            return QAccessible::queryAccessibleInterface(arrow(index - tabs));
        // Reusing the registered id keeps one interface per index, so a tool asking twice gets the
        // same object.
        if (const auto known = m_tabs.constFind(index); known != m_tabs.cend())
            return QAccessible::accessibleInterface(*known);
        QAccessibleInterface *tab = new TabAccessible(strip(), index);
        m_tabs.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (const auto *tab = dynamic_cast<const TabAccessible *>(child))
            return tab->isValid() && tab->strip() == strip() ? tab->index() : -1;
        for (int i = 0; i < ArrowCount; ++i) {
            if (child->object() == arrow(i))
                return strip()->count() + i;
        }
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = strip()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < ArrowCount; ++i) {
            // The arrows are tested before the tabs, and a hidden arrow never matches.
            if (arrow(i)->isVisible() && arrow(i)->geometry().contains(local))
                return child(strip()->count() + i);
        }
        const int tab = strip()->tabAt(local);
        return tab >= 0 ? child(tab) : nullptr;
    }

    QAccessibleInterface *focusChild() const override
    {
        const int current = strip()->currentIndex();
        return strip()->hasFocus() && current >= 0 ? child(current) : nullptr;
    }

private:
    TabControl *strip() const { return static_cast<TabControl *>(widget()); }
    QToolButton *arrow(int which) const
    {
        return strip()->findChild<QToolButton *>(QLatin1String(ArrowNames[which]), Qt::FindDirectChildrenOnly);
    }

    // Tab index -> its registered interface, for the tabs that a tool has asked about.
    mutable QHash<int, QAccessible::Id> m_tabs;
};

QAccessibleInterface *stripFactory(const QString &className, QObject *object)
{
    // The class-name test is what makes the static_cast below hold.
    if (className == QLatin1String("TabControl") && object && object->isWidgetType())
        return new StripAccessible(static_cast<TabControl *>(object));
    return nullptr;
}

} // namespace

namespace TabStripAccessible {

void install()
{
    // A function-local static is initialised once, so repeated calls install the factory a single
    // time.
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void announceCurrentTab(TabControl *strip, int index)
{
    // With no tool listening, no events are built; an index of -1 sends nothing.
    if (!QAccessible::isActive() || index < 0)
        return;
    // A focus event goes out only while the strip has focus, so a tool does not move its focus
    // into a strip the user is not in.
    if (strip->hasFocus()) {
        QAccessibleEvent focus(strip, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(strip, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
}

} // namespace TabStripAccessible
